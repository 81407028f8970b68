#pragma once

// One voxel volume: two-byte samples, x fastest, then y, then z, with no header
// and no gaps, plus its size and voxel spacing in millimetres.
//
// Its place in patient space (LPS, as DICOM stores it): the position of voxel
// (0,0,0) in millimetres and three direction cosines, the directions in which
// x, y and z grow (row cosine, column cosine, slice normal). A volume that has
// no place in patient space keeps all nine cosines zero. A volume whose
// geometry is only a stand-in (the sample volume: an axial identity so that
// every view has something to work with) says so with nominalDirection, and
// then shows no patient directions.
//
// Setters store their value and nothing else: no field is derived from another
// and nothing is validated, so a caller that changes the volume sets every
// field it changes. The buffer is shared, never copied, when it is set.
//
// The samples are signed 16-bit; valueMap says what they mean in the file's
// units (identity unless the file's values needed a linear map to fit).

#include "VLBytes.h"
#include "VLValueMap.h"

#include <array>
#include <cstdint>
#include <memory>

class VLData {
public:
    VLData() = default;

    // The sample volume (512 × 512 × 463, spacing 0.625 / 0.625 / 1.0). Its
    // samples are read from disk once and shared by every volume made here
    // while any of them lives.
    static std::shared_ptr<VLData> initWithBundle();

    double cellspaceX() const { return cellspaceX_; }
    double cellspaceY() const { return cellspaceY_; }
    double cellspaceZ() const { return cellspaceZ_; }
    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }
    uint64_t depth() const { return depth_; }
    const VLBuffer &data() const { return data_; }
    const std::array<double, 3> &origin() const { return origin_; }
    const std::array<double, 9> &direction() const { return direction_; }
    bool hasDirection() const;
    bool nominalDirection() const { return nominalDirection_; }
    // Whether the directions name real patient directions: set, and not a stand-in.
    bool hasPatientOrientation() const { return hasDirection() && !nominalDirection_; }
    const VLValueMap &valueMap() const { return valueMap_; }

    void setCellspaceX(double value) { cellspaceX_ = value; }
    void setCellspaceY(double value) { cellspaceY_ = value; }
    void setCellspaceZ(double value) { cellspaceZ_ = value; }
    void setWidth(uint64_t value) { width_ = value; }
    void setHeight(uint64_t value) { height_ = value; }
    void setDepth(uint64_t value) { depth_ = value; }
    void setData(VLBuffer value) { data_ = std::move(value); }
    void setOrigin(const std::array<double, 3> &value) { origin_ = value; }
    void setDirection(const std::array<double, 9> &value) { direction_ = value; }
    void setNominalDirection(bool value) { nominalDirection_ = value; }
    void setValueMap(const VLValueMap &value) { valueMap_ = value; }

private:
    double cellspaceX_ = 0.0;
    double cellspaceY_ = 0.0;
    double cellspaceZ_ = 0.0;
    uint64_t width_ = 0;
    uint64_t height_ = 0;
    uint64_t depth_ = 0;
    VLBuffer data_;
    std::array<double, 3> origin_{};
    std::array<double, 9> direction_{};
    bool nominalDirection_ = false;
    VLValueMap valueMap_;
};
