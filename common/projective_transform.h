#pragma once
// Projective plane transforms (3x3 homographies) in double and single
// precision. The nine entries are stored row-major and contiguous, so a
// ProjectiveTransformF goes to the warp routines as a pointer to its first
// row. (x, y) maps to (X/W, Y/W) with (X, Y, W) = M * (x, y, 1).
//
// Every step runs in the precision of the class. The singularity and division
// threshold is ten machine epsilons of it, absolute: 2.220446049250313e-15 for
// double, 1.1920929e-6 for float.

#include <array>
#include <cstddef>
#include <vector>

#include "common/plane_transform.h"
#include "piximg/pix_img.h"

namespace qz::geo {

namespace internal {

template <typename T>
struct PlaneTransformOf;
template <>
struct PlaneTransformOf<double> {
  using type = PlaneTransformD;
};
template <>
struct PlaneTransformOf<float> {
  using type = PlaneTransformF;
};

// det M = m00 m11 m22 - m00 m12 m21 + m12 m01 m20 - m22 m01 m10 + m10 m02 m21 - m11 m02 m20.
template <typename T>
T Determinant3x3(const T (&m)[3][3]);

// The adjugate of m divided entry by entry by det (no test of det).
template <typename T>
void AdjugateInverse(const T (&m)[3][3], T det, T (&out)[3][3]);

// The behaviour both precisions share.
template <typename T>
class ProjectiveTransformBase : public PlaneTransformOf<T>::type {
 public:
  // The identity.
  ProjectiveTransformBase();

  // W nearer to 0 than 1e-6 is moved to +-1e-6 (0 counts as negative; a NaN
  // W is kept).
  qz::pnt2<T> MapPoint(const qz::pnt2<T>& p) const override;
  // M * (x, y, w), no division.
  std::array<T, 3> MapHomogeneous(T x, T y, T w) const override;

  // Divides M by m22; |m22| below the threshold throws std::runtime_error
  // "Division by zero" and leaves M unchanged.
  virtual void Normalize();

  // Replaces M by its inverse; |det M| below the threshold (or not a number)
  // throws std::runtime_error "Matrix is not invertible" and leaves M
  // unchanged. A well-conditioned matrix of small entries (a scaling by 0.001
  // in single precision) counts as singular.
  void Invert();

  T Determinant() const;

  T* operator[](std::size_t row) { return m_[row]; }
  const T* operator[](std::size_t row) const { return m_[row]; }

 protected:
  // Maps the rectangle at `offset` with extent `size` onto quad; a degenerate
  // quad throws std::runtime_error "3 points lie on one line".
  void SetRectangleToQuad(const qz::quad2<T>& quad, const qz::size2<T>& size, const qz::pnt2<T>& offset);
  // Maps `from` onto `to` corner by corner.
  void SetQuadToQuad(const qz::quad2<T>& from, const qz::quad2<T>& to);
  // A copy of M inverted, or the all-zero matrix when M is singular.
  void FillInverse(ProjectiveTransformBase& out) const;

  T m_[3][3];
};

}  // namespace internal

class ProjectiveTransformD : public internal::ProjectiveTransformBase<double> {
 public:
  ProjectiveTransformD() = default;
  // Maps the rectangle at `offset` with extent `size` onto quad: offset to a,
  // offset + (width, 0) to b, offset + size to c, offset + (0, height) to d.
  // A degenerate quad writes corner a to standard output ("x y" and a line
  // end), then throws std::runtime_error "3 points lie on one line". A zero
  // extent is not refused: the entries that use its reciprocal become
  // infinite.
  ProjectiveTransformD(const qz::quad2<double>& quad, const qz::size2<double>& size,
                       const qz::pnt2<double>& offset);
  // Maps `from` onto `to` corner by corner (a to a, ..., d to d); throws
  // "3 points lie on one line" for a degenerate quad, "Matrix is not
  // invertible" when `from` cannot be inverted.
  ProjectiveTransformD(const qz::quad2<double>& from, const qz::quad2<double>& to);

  // The inverse, or the all-zero matrix when M is singular; never throws.
  ProjectiveTransformD GetInverse() const;
  // |det M| at least the threshold.
  bool IsInvertible() const;
};

class ProjectiveTransformF : public internal::ProjectiveTransformBase<float> {
 public:
  ProjectiveTransformF() = default;
  // As the double-precision twins, without the output to standard output.
  ProjectiveTransformF(const qz::quad2<float>& quad, const qz::size2<float>& size, const qz::pnt2<float>& offset);
  ProjectiveTransformF(const qz::quad2<float>& from, const qz::quad2<float>& to);
  // The homography taking from[i] to to[i]: the identity for lists of
  // different lengths or of fewer than four points; exactly four points go
  // through the quadrangle-to-quadrangle construction; five or more through
  // EstimateHomographyLeastSquares (homography_estimation.h).
  ProjectiveTransformF(const std::vector<qz::pnt2<float>>& from, const std::vector<qz::pnt2<float>>& to);

  ProjectiveTransformF GetInverse() const;
};

// A * B: maps through B first, then A.
ProjectiveTransformD ComposeProjectiveTransforms(const ProjectiveTransformD& a, const ProjectiveTransformD& b);
ProjectiveTransformF ComposeProjectiveTransforms(const ProjectiveTransformF& a, const ProjectiveTransformF& b);

// No three consecutive corners (nearly) on one line. A NaN coordinate fails
// every comparison and so counts as non-degenerate.
bool IsNondegenerateQuad(const qz::quad2<double>& quad);
bool IsNondegenerateQuad(const qz::quad2<float>& quad);
bool IsDegenerateQuad(const qz::quad2<double>& quad);
bool IsDegenerateQuad(const qz::quad2<float>& quad);
// Both non-degenerate; the first is tested first.
bool IsNondegenerateQuadPair(const qz::quad2<double>& first, const qz::quad2<double>& second);
bool IsNondegenerateQuadPair(const qz::quad2<float>& first, const qz::quad2<float>& second);

}  // namespace qz::geo
