// Skeletal matrices: the 3x4 affine product, the world matrix of an entity
// and its inverse, and the point transforms.
#include "common/k_math.h"
#include "models/m2_instance.h"

mdxaBone_s worldMatrix;
mdxaBone_s worldMatrixInv;
const mdxaBone_s identityMatrix = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};

// out = a x b, both taken as 4x4 affine matrices with a last row 0 0 0 1.
void Multiply_3x4Matrix(mdxaBone_s *out, const mdxaBone_s *a, const mdxaBone_s *b) {
    mdxaBone_s r;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 4; j++) {
            r.matrix[i][j] = a->matrix[i][0] * b->matrix[0][j] + a->matrix[i][1] * b->matrix[1][j] +
                             a->matrix[i][2] * b->matrix[2][j];
        }
        r.matrix[i][3] += a->matrix[i][3];
    }
    *out = r;
}

void M2_GenerateWorldMatrix(const vec3_t angles, const vec3_t origin) {
    vec3_t axis[3];
    AnglesToAxis(angles, axis);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            worldMatrix.matrix[r][c] = axis[c][r];
            worldMatrixInv.matrix[r][c] = axis[r][c];
        }
        worldMatrix.matrix[r][3] = origin[r];
        worldMatrixInv.matrix[r][3] = -(axis[r][0] * origin[0] + axis[r][1] * origin[1] + axis[r][2] * origin[2]);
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

void Inverse_Matrix(const mdxaBone_s *src, mdxaBone_s *dest) {
    mdxaBone_s out;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) out.matrix[r][c] = src->matrix[c][r];
    for (int r = 0; r < 3; r++)
        out.matrix[r][3] = -(out.matrix[r][0] * src->matrix[0][3] + out.matrix[r][1] * src->matrix[1][3] +
                             out.matrix[r][2] * src->matrix[2][3]);
    *dest = out;
}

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
