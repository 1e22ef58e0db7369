/*
 * Converts rendered frames and projected vertex points to files and back, and holds a new result
 * against a stored one. A DIB becomes a top-down RGB picture, which can be written or read as a
 * binary PPM and compared pixel by pixel; points take a similar path through a text format. The
 * functions share no state. Readers return nullopt and explain themselves in the error string,
 * while comparisons return an empty string for a match and otherwise a text fit to print as a
 * test's failure message.
 */
#include "reference_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace engine::render {

// A buffer too short for its header or its rows gives a 0 x 0 picture, which is how a caller
// recognises failure.
Picture PictureFromDib(const std::vector<std::uint8_t>& dib) {
    Picture p;
    if (dib.size() < kDibHeaderSize) return p;
    std::int32_t width = 0, height = 0;
    // Both sizes are little-endian, so the loop starts at the highest byte and shifts the earlier
    // ones up: bytes 3, 0, 0, 0 give 3.
    for (int i = 3; i >= 0; --i) {
        width = width << 8 | dib[4 + std::size_t(i)];
        height = height << 8 | dib[8 + std::size_t(i)];
    }
    // Rows are padded to a multiple of four bytes: a width of 3 has 9 sample bytes and a stride of
    // (9 + 3) & ~3 = 12. The sign tests come first in the condition below, so a stride worked out
    // from a negative width is not used.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (width <= 0 || height <= 0 || dib.size() < kDibHeaderSize + stride * std::size_t(height))
        return p;
    p.width = width;
    p.height = height;
    p.rgb.reserve(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        // The last stored row is the top of the picture, so y = 0 reads stored row height - 1.
        const std::uint8_t* row = &dib[kDibHeaderSize + std::size_t(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x)
            p.rgb.insert(p.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return p;
}

// The header takes its size from width and height but the samples come from rgb, so the caller
// must keep rgb at width * height * 3 bytes. A failed open needs no test of its own: the stream
// stays failed through the writes and the result is false.
bool WritePpm(const std::string& path, const Picture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()),
              std::streamsize(picture.rgb.size()));
    return bool(out);
}

std::optional<Picture> ReadPpm(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // The limit of 4096 keeps a corrupt header from asking for a huge buffer: the largest picture
    // accepted takes 4096 * 4096 * 3 bytes, or 48 MB.
    if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0 || width > 4096 ||
        height > 4096) {
        error = path + ": not a binary PPM of 8-bit channels";
        return std::nullopt;
    }
    in.get();  // the one whitespace byte before the samples
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    // The count of bytes that arrived reveals a truncated file; bytes after the last sample are
    // not looked at.
    if (in.gcount() != std::streamsize(p.rgb.size())) {
        error = path + ": fewer samples than its header promises";
        return std::nullopt;
    }
    return p;
}

std::string ComparePictures(const Picture& got, const Picture& want, const PictureTolerance& tol) {
    // The byte counts are compared as well, because the loop below indexes both pictures by the
    // size of the first.
    if (got.width != want.width || got.height != want.height || got.rgb.size() != want.rgb.size())
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               ", reference " + std::to_string(want.width) + "x" + std::to_string(want.height);
    struct Worst {
        int difference, x, y;
    };
    std::vector<Worst> outliers;
    double ordinarySum = 0;
    const std::size_t pixels = got.rgb.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        int difference = 0, sum = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(got.rgb[3 * i + c]) - int(want.rgb[3 * i + c]));
            sum += d;
            difference = std::max(difference, d);
        }
        // The largest channel difference decides, not the sum: with channelLevels 1, differences
        // of 1, 1, 1 are ordinary and add 3 to the sum, while 0, 2, 0 make an outlier. Outliers
        // stay out of the mean, so a few far-off pixels cannot swamp it.
        if (difference > tol.channelLevels)
            outliers.push_back(
                {difference, int(i % std::size_t(got.width)), int(i / std::size_t(got.width))});
        else
            ordinarySum += sum;
    }
    // The mean is taken per channel, hence the factor 3. Either divisor may be zero, when all
    // pixels are outliers or the picture is empty, and the quotient is then 0.
    const std::size_t ordinary = pixels - outliers.size();
    const double mean = ordinary ? ordinarySum / double(ordinary * 3) : 0;
    const double share = pixels ? double(outliers.size()) / double(pixels) : 0;
    if (share <= tol.outlierShare && mean <= tol.meanLevels) return {};

    std::ostringstream report;
    report << outliers.size() << " of " << pixels << " pixels differ by more than "
           << tol.channelLevels << " levels (at most " << tol.outlierShare * 100
           << "% may); the others by " << mean << " levels on average (at most " << tol.meanLevels
           << ")";
    // The stable sort leaves pixels with equal differences in scan order, so the same pictures
    // give the same report.
    std::stable_sort(outliers.begin(), outliers.end(),
                     [](const Worst& a, const Worst& b) { return a.difference > b.difference; });
    report << "; worst pixels (x, y from the top):";
    for (std::size_t i = 0; i < std::min<std::size_t>(outliers.size(), 8); ++i) {
        const Worst& w = outliers[i];
        const std::size_t at = 3 * (std::size_t(w.y) * std::size_t(got.width) + std::size_t(w.x));
        report << " (" << w.x << ", " << w.y << ") got " << int(got.rgb[at]) << ','
               << int(got.rgb[at + 1]) << ',' << int(got.rgb[at + 2]) << " want "
               << int(want.rgb[at]) << ',' << int(want.rgb[at + 1]) << ',' << int(want.rgb[at + 2])
               << ';';
    }
    return report.str();
}

bool WritePoints(const std::string& path, const FramePoints& points) {
    std::ofstream out(path);
    out.precision(9);  // enough digits to read every float back exactly
    for (const std::vector<ScreenPoint>& mesh : points) {
        out << "mesh " << mesh.size() << '\n';
        for (const ScreenPoint& p : mesh) out << p.x << ' ' << p.y << ' ' << p.visible << '\n';
    }
    return bool(out);
}

std::optional<FramePoints> ReadPoints(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    FramePoints points;
    std::string word;
    // Running out of words ends the loop normally, so an empty file reads as zero meshes and not
    // as an error.
    while (in >> word) {
        std::size_t count = 0;
        // The cap on the count stops a damaged file from forcing a huge allocation. The mesh named
        // in the error is the one about to start, as it has not been added yet.
        if (word != "mesh" || !(in >> count) || count > 1000000) {
            error =
                path + ": expected \"mesh <count>\" before mesh " + std::to_string(points.size());
            return std::nullopt;
        }
        std::vector<ScreenPoint>& mesh = points.emplace_back(count);
        for (std::size_t i = 0; i < count; ++i) {
            int visible = 0;
            // The flag is read as an int so that a value such as 7 can be told apart and refused.
            if (!(in >> mesh[i].x >> mesh[i].y >> visible) || (visible != 0 && visible != 1)) {
                error = path + ": bad point " + std::to_string(i) + " of mesh " +
                        std::to_string(points.size() - 1);
                return std::nullopt;
            }
            mesh[i].visible = visible == 1;
        }
    }
    return points;
}

std::string ComparePoints(const FramePoints& got, const FramePoints& want, float pixels, int width,
                          int height) {
    if (got.size() != want.size())
        return std::to_string(got.size()) + " meshes, reference " + std::to_string(want.size());
    const auto nearBorder = [&](const ScreenPoint& p) {
        return p.x <= pixels || p.x >= float(width) - pixels || p.y <= pixels ||
               p.y >= float(height) - pixels;
    };
    std::ostringstream report;
    int faults = 0;
    for (std::size_t m = 0; m < got.size(); ++m) {
        if (got[m].size() != want[m].size()) {
            report << "mesh " << m << ": " << got[m].size() << " points, reference "
                   << want[m].size() << "; ";
            ++faults;
            continue;
        }
        for (std::size_t i = 0; i < got[m].size(); ++i) {
            const ScreenPoint& g = got[m][i];
            const ScreenPoint& w = want[m][i];
            // Two hidden points match whatever their coordinates, and two visible ones must agree
            // on both axes, where a NaN fails. If the flags differ, only the visible point is
            // tested against the border: with a tolerance of 0.5 and a width of 64, x = 63.8
            // passes because it is at least 63.5.
            const bool fine = g.visible == w.visible
                                  ? !g.visible || (std::fabs(g.x - w.x) <= pixels &&
                                                   std::fabs(g.y - w.y) <= pixels)
                                  : nearBorder(g.visible ? g : w);
            if (fine) continue;
            // Counting goes on after the eighth fault, so the total at the end is complete
            // although later points are not spelled out.
            if (++faults <= 8)
                report << "mesh " << m << " point " << i << ": got (" << g.x << ", " << g.y
                       << (g.visible ? ") visible" : ") hidden") << ", want (" << w.x << ", " << w.y
                       << (w.visible ? ") visible" : ") hidden") << "; ";
        }
    }
    if (faults == 0) return {};
    report << faults << " points off by more than " << pixels << " pixels";
    return report.str();
}

}  // namespace engine::render
