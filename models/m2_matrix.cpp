// Skeletal matrices: the 3x4 affine product, the world matrix of an entity
// and its inverse, and the point transforms.
#include <cmath>

#include "common/k_math.h"
#include "models/m2_instance.h"

// out = a x b, both taken as 4x4 affine matrices with a last row 0 0 0 1.
void Multiply_3x4Matrix(mdxaBone_s *out, const mdxaBone_s *a, const mdxaBone_s *b) {
    // The product is built in a local and copied out at the end, so out may be the same matrix as
    // a or b without spoiling terms still to be read.
    mdxaBone_s r;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 4; j++) {
            r.matrix[i][j] = a->matrix[i][0] * b->matrix[0][j] + a->matrix[i][1] * b->matrix[1][j] +
                             a->matrix[i][2] * b->matrix[2][j];
        }
        // The implied last row of b adds a's own translation to the fourth column and nothing to
        // the first three.
        r.matrix[i][3] += a->matrix[i][3];
    }
    *out = r;
}

// Fills the two shared matrices in M2_Globals rather than returning anything, so a later call for
// another entity replaces both.
void M2_GenerateWorldMatrix(const vec3_t angles, const vec3_t origin) {
    vec3_t axis[3];
    AnglesToAxis(angles, axis);
    mdxaBone_s &world = M2_Globals().worldMatrix, &worldInv = M2_Globals().worldMatrixInv;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            world.matrix[r][c] = axis[c][r];
            worldInv.matrix[r][c] = axis[r][c];
        }
        world.matrix[r][3] = origin[r];
        // The inverse moves by minus the origin seen along each axis. With unrotated axes and an
        // origin of (10, 0, 0) this gives (-10, 0, 0).
        worldInv.matrix[r][3] = -(axis[r][0] * origin[0] + axis[r][1] * origin[1] + axis[r][2] * origin[2]);
    }
}

void Create_Matrix(const float *angle, mdxaBone_s *matrix) {
    vec3_t axis[3];
    AnglesToAxis(angle, axis);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) matrix->matrix[r][c] = axis[c][r];
        matrix->matrix[r][3] = 0;
    }
}

// Transposing inverts only a rotation, so src must carry no scale: a matrix scaled by 2 would come
// out still scaled by 2, not by 0.5. dest may be src.
void Inverse_Matrix(const mdxaBone_s *src, mdxaBone_s *dest) {
    mdxaBone_s out;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) out.matrix[r][c] = src->matrix[c][r];
    // This reads the rows already transposed in out, so it has to follow the loop above.
    for (int r = 0; r < 3; r++)
        out.matrix[r][3] = -(out.matrix[r][0] * src->matrix[0][3] + out.matrix[r][1] * src->matrix[1][3] +
                             out.matrix[r][2] * src->matrix[2][3]);
    *dest = out;
}

// Column 3 is left out, which suits directions; positions need TransformAndTranslatePoint. in and
// out may be the same vector.
void TransformPoint(const vec3_t in, vec3_t out, const mdxaBone_s *mat) {
    vec3_t r;
    for (int i = 0; i < 3; i++) r[i] = mat->matrix[i][0] * in[0] + mat->matrix[i][1] * in[1] + mat->matrix[i][2] * in[2];
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

void TransformAndTranslatePoint(const vec3_t in, vec3_t out, const mdxaBone_s *mat) {
    vec3_t r;
    for (int i = 0; i < 3; i++)
        r[i] = mat->matrix[i][0] * in[0] + mat->matrix[i][1] * in[1] + mat->matrix[i][2] * in[2] + mat->matrix[i][3];
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

// The rotation convention of this pair is the transpose of the compressed
// bones': m[0][1] = 2(xy + wz).
void M2_CreateQuaterion(const mdxaBone_s *mat, float *quat) {
    const float(*m)[4] = mat->matrix;
    // For a rotation the trace is 4w² - 1. The identity has trace 3, so s is 0.25 and w is 1. When
    // the trace is not positive, the largest diagonal entry picks the component to take from the
    // root, which keeps the divisor away from zero. A half turn about z has diagonal -1, -1, 1 and
    // ends in the last branch with s = 4, z = 1 and w = 0.
    float trace = m[0][0] + m[1][1] + m[2][2];
    float x, y, z, w;
    if (trace > 0.0f) {
        float s = 0.5f / sqrtf(trace + 1.0f);
        w = 0.25f / s;
        x = (m[1][2] - m[2][1]) * s;
        y = (m[2][0] - m[0][2]) * s;
        z = (m[0][1] - m[1][0]) * s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        float s = 2.0f * sqrtf(1.0f + m[0][0] - m[1][1] - m[2][2]);
        x = 0.25f * s;
        w = (m[1][2] - m[2][1]) / s;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        float s = 2.0f * sqrtf(1.0f + m[1][1] - m[0][0] - m[2][2]);
        y = 0.25f * s;
        w = (m[2][0] - m[0][2]) / s;
        x = (m[0][1] + m[1][0]) / s;
        z = (m[1][2] + m[2][1]) / s;
    } else {
        float s = 2.0f * sqrtf(1.0f + m[2][2] - m[0][0] - m[1][1]);
        z = 0.25f * s;
        w = (m[0][1] - m[1][0]) / s;
        x = (m[2][0] + m[0][2]) / s;
        y = (m[1][2] + m[2][1]) / s;
    }
    quat[0] = x, quat[1] = y, quat[2] = z, quat[3] = w;
}

// The quaternion must have length 1, or the result is no pure rotation. Negating all four numbers
// gives the same matrix. The translation is not part of the quaternion, so it comes back as zero.
void M2_CreateMatrixFromQuaterion(mdxaBone_s *mat, const float *quat) {
    const float x = quat[0], y = quat[1], z = quat[2], w = quat[3];
    float(*m)[4] = mat->matrix;
    m[0][0] = 1 - 2 * (y * y + z * z), m[0][1] = 2 * (x * y + w * z), m[0][2] = 2 * (x * z - w * y);
    m[1][0] = 2 * (x * y - w * z), m[1][1] = 1 - 2 * (x * x + z * z), m[1][2] = 2 * (y * z + w * x);
    m[2][0] = 2 * (x * z + w * y), m[2][1] = 2 * (y * z - w * x), m[2][2] = 1 - 2 * (x * x + y * y);
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
}
