/*
 * Turns the program's arguments into Options or a single error message. ParseArguments goes
 * through them once from left to right and stops at the first bad one, while rules about the
 * command line as a whole wait until the loop has ended. The small parsers accept a text only if
 * all of it is a number, so trailing junk is an error. After --help or --version the rest is left
 * unread and unchecked, so a caller has to look at those flags before it relies on input or
 * output.
 */
#include "render_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace render_cli {

// The defaults quoted here are set elsewhere: the picture size in Options, the view angle and the
// substitute lights in render_scene.cpp. Change them together.
const char* const kUsage =
    "usage: plexa-render INPUT -o OUTPUT [--size WxH] [--eye X,Y,Z] [--target X,Y,Z]\n"
    "                    [--up X,Y,Z] [--threads N]\n"
    "\n"
    "Renders a scene file (.vsp) or a LightWave object (any other name) into a\n"
    "picture: PNG for a name ending in .png, JPEG for .jpg or .jpeg, else a\n"
    "24-bit BMP.\n"
    "\n"
    "  -o OUTPUT        the picture to write\n"
    "  --size WxH       picture size in pixels (default 640x480)\n"
    "  --eye X,Y,Z      camera position in the scene's top coordinate system\n"
    "  --target X,Y,Z   the point the camera looks at\n"
    "  --up X,Y,Z       the camera's up direction (default 0,1,0)\n"
    "  --threads N      render threads (default: one per core)\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Without --eye and --target the camera looks at the whole scene from the\n"
    "front (from -z towards +z) with a 45 degree view angle. A scene without\n"
    "lights gets two white ones. Textures are looked for beside the input file\n"
    "and in the textures directory beside the program's data.\n";

namespace {

// strtof stops at the first character it cannot use, so end must reach the end of the text: "2px"
// fails. The finite check turns away "inf", "nan" and overflow such as "1e99". out is written even
// when the result is false.
bool ParseFloat(const std::string& text, float& out) {
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

// The third piece is everything after the second comma, so "1,2,3,4" leaves "3,4" for ParseFloat,
// which rejects it. With one comma b is npos and the text is refused before it is split.
std::optional<Vec> ParseVec(const std::string& text) {
    const std::size_t a = text.find(','), b = text.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) return std::nullopt;
    float x = 0, y = 0, z = 0;
    if (!ParseFloat(text.substr(0, a), x) || !ParseFloat(text.substr(a + 1, b - a - 1), y) ||
        !ParseFloat(text.substr(b + 1), z))
        return std::nullopt;
    return Vec(x, y, z);
}

// from_chars takes no leading space or plus sign and reports overflow as an error. Negative
// numbers do pass, so callers check the range.
bool ParseInt(const std::string& text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// When an option is repeated the last value wins. Options read before an error stay in the result,
// so check error first.
Parsed ParseArguments(const std::vector<std::string>& args) {
    Parsed p;
    Options& o = p.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            return p;
        }
        if (a == "--version") {
            o.version = true;
            return p;
        }
        const bool takesValue = a == "-o" || a == "--size" || a == "--eye" || a == "--target" ||
                                a == "--up" || a == "--threads";
        // This one check covers every ++i below. The value is taken as it stands even if it begins
        // with a dash, which lets "--eye -1,0,0" work.
        if (takesValue && i + 1 >= args.size()) {
            p.error = a + " needs a value";
            return p;
        }
        if (a == "-o") {
            o.output = args[++i];
        } else if (a == "--size") {
            const std::string& v = args[++i];
            // "320x200" splits at index 3 into "320" and "200". "0x10" splits too, into a width of
            // 0, and fails the range check. The upper limit also keeps both sizes within the
            // 16-bit fields that Run fills.
            const std::size_t x = v.find('x');
            if (x == std::string::npos || !ParseInt(v.substr(0, x), o.width) ||
                !ParseInt(v.substr(x + 1), o.height) || o.width < 1 || o.height < 1 ||
                o.width > 16384 || o.height > 16384) {
                p.error = "--size wants WxH with each between 1 and 16384, not \"" + v + "\"";
                return p;
            }
        } else if (a == "--eye" || a == "--target" || a == "--up") {
            const std::optional<Vec> v = ParseVec(args[++i]);
            if (!v) {
                // The ++i above moved i on to the value, while the reference a still names the
                // option.
                p.error = a + " wants three numbers X,Y,Z, not \"" + args[i] + "\"";
                return p;
            }
            if (a == "--eye")
                o.eye = *v;
            else if (a == "--target")
                o.target = *v;
            else
                o.up = *v;
        } else if (a == "--threads") {
            int n = 0;
            if (!ParseInt(args[++i], n) || n < 1 || n > 1024) {
                p.error = "--threads wants a number from 1 to 1024, not \"" + args[i] + "\"";
                return p;
            }
            o.threads = static_cast<unsigned>(n);
        } else if (!a.empty() && a[0] == '-') {
            p.error = "unknown option " + a;
            return p;
        } else if (o.input.empty()) {
            // An empty argument also lands here and leaves input empty, so a later name can still
            // fill it.
            o.input = a;
        } else {
            p.error = "only one INPUT may be given";
            return p;
        }
    }
    if (o.input.empty())
        p.error = "no INPUT given";
    else if (o.output.empty())
        p.error = "no -o OUTPUT given";
    else if (o.eye.has_value() != o.target.has_value())
        p.error = "--eye and --target go together";
    return p;
}

}  // namespace render_cli
