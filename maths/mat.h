// 4 x 4 transforms of the maths library: m[row][column], points transformed
// as columns, translation in column 3, row 3 (0, 0, 0, 1) for every matrix
// the library builds. Composition reads in the order of application:
// A * B applies A first, then B (its array is the product B.A).
//
// A coordinate system's matrix maps its own (child) coordinates into its
// parent's. A Parent operation applies the new transform after the matrix
// (about the parent's axes and origin); a Child operation applies it before
// (about the system's own axes and origin).
//
// The inverse of a singular matrix: MthCompInvMat reports it with 0 and leaves
// its output alone; Mat::operator- then returns the identity, so the result is
// always defined.
#pragma once

#include <maths/vec.h>

#include <type_traits>

extern "C" {

// Fills the matrix column after column: m[0][0], m[1][0], m[2][0], m[3][0],
// then column 1, ..., so the last four values are tx, ty, tz and m[3][3].
void MthSetMat(float m[4][4], float a0, float a1, float a2, float a3, float a4, float a5, float a6,
               float a7, float a8, float a9, float a10, float a11, float a12, float a13, float a14,
               float a15);
void MthGetIdentMat(float m[4][4]);
void MthGetXrotMat(float m[4][4], float angle);  // turns +Y towards +Z
void MthGetYrotMat(float m[4][4], float angle);  // turns +Z towards +X
void MthGetZrotMat(float m[4][4], float angle);  // turns +X towards +Y
void MthGetTranslMat(float m[4][4], const Vectortag* t);
void MthGetScaleMat(float m[4][4], float sx, float sy, float sz);
// out = b.a, the transform that applies a first and then b; out must not be
// one of the inputs.
void MthTransMatrix(const float a[4][4], const float b[4][4], float out[4][4]);
// 1 and out = the inverse; 0 when the determinant is exactly zero, out then
// untouched. out may be the same array as in.
unsigned short MthCompInvMat(const float in[4][4], float out[4][4]);
// The viewing transform: eye to the origin, target onto +Z, and the up point
// (a point, not a direction) into the half plane x = 0, y >= 0.
void MthCompTransMat(const Vectortag* eye, const Vectortag* target, const Vectortag* up,
                     float out[4][4]);
// Parent/Child operations: the operand first, the matrix changed in place last.
void MthTranslParent(const Vectortag* t, float m[4][4]);
void MthTranslChild(const Vectortag* t, float m[4][4]);
void MthScaleParent(float sx, float sy, float sz, float m[4][4]);
void MthScaleChild(float sx, float sy, float sz, float m[4][4]);
void MthXrotParent(float angle, float m[4][4]);
void MthYrotParent(float angle, float m[4][4]);
void MthZrotParent(float angle, float m[4][4]);
void MthXrotChild(float angle, float m[4][4]);
void MthYrotChild(float angle, float m[4][4]);
void MthZrotChild(float angle, float m[4][4]);
void MthReverseX(float m[4][4]);  // mirror on the parent side
void MthReverseY(float m[4][4]);
void MthReverseZ(float m[4][4]);
// 1 when the sixteen stored floats are bitwise identical.
unsigned short MthMatsEqual(const float a[4][4], const float b[4][4]);

}  // extern "C"

// The underlying type is fixed so that any int is a valid MatType: every value
// other than 0 to 4 leaves the matrix unset.
enum MatType : int {
    MatXrot = 0,
    MatYrot = 1,
    MatZrot = 2,
    MatScale = 3,
    MatTransl = 4,
    MatNoInit = 5,  // left unset; any other value behaves the same
};

class Mat {
   public:
    Mat() { MthGetIdentMat(m); }
    Mat(const Mat& other) = default;
    Mat(MatType type, float a, float b, float c);
    Mat(MatType type, const Vec& v);
    Mat(const Vec& eye, const Vec& target, const Vec& up);

    Mat& operator=(const Mat& other) = default;

    Mat operator*(const Mat& b) const;  // this first, then b
    Mat& operator*=(const Mat& b);
    Mat operator-() const;  // the inverse; the identity when singular

    unsigned short operator==(const Mat& b) const { return MthMatsEqual(m, b.m); }
    unsigned short operator!=(const Mat& b) const { return !MthMatsEqual(m, b.m); }

    Mat& Set(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7,
             float a8, float a9, float a10, float a11, float a12, float a13, float a14, float a15);
    Mat& MoveParent(const Vec& t);
    Mat& MoveChild(const Vec& t);
    Mat& ScaleParent(float sx, float sy, float sz);
    Mat& ScaleChild(float sx, float sy, float sz);
    Mat& XRotParent(float angle);
    Mat& XRotChild(float angle);
    Mat& YRotParent(float angle);
    Mat& YRotChild(float angle);
    Mat& ZRotParent(float angle);
    Mat& ZRotChild(float angle);
    Mat& ReverseX();
    Mat& ReverseY();
    Mat& ReverseZ();
    float (*AddrMat())[4] { return m; }
    const float (*AddrMat() const)[4] { return m; }

    float m[4][4];  // row i, column j; the whole storage
};

static_assert(sizeof(Mat) == 64 && std::is_trivially_copyable_v<Mat>);

inline Vec Vec::operator*(const Mat& mat) const {
    Vec r;
    r.v_ = maths::TransformedPoint(v_, mat.m);
    return r;
}
inline Vec& Vec::operator*=(const Mat& mat) {
    v_ = maths::TransformedPoint(v_, mat.m);
    return *this;
}
inline LVec LVec::operator*(const Mat& mat) const {
    LVec r(*this);
    MthTransLVec(&r.v_, mat.m);
    return r;
}
inline LVec& LVec::operator*=(const Mat& mat) {
    MthTransLVec(&v_, mat.m);
    return *this;
}
