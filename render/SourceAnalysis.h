// The analysed imported voice, kept by the worker between generations so that a
// change of controls alone does not analyse the file again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// The analysis describes the voice once every this many milliseconds: one f0
// value, one envelope row and one aperiodicity row per frame. Resynthesis
// reads the frames at the same spacing.
inline constexpr double kAnalysisFramePeriodMs = 5.0;
inline constexpr double kAnalysisFramesPerSecond = 1000.0 / kAnalysisFramePeriodMs;

// Rows of doubles plus the row-pointer array the vocoder calls take; a copy
// points at its own rows.
class Matrix {
public:
    Matrix() = default;
    Matrix(const Matrix& other) { *this = other; }
    Matrix& operator=(const Matrix& other)
    {
        if (this != &other) {
            data_ = other.data_;
            rows_ = other.rows_;
            columns_ = other.columns_;
            relink();
        }
        return *this;
    }
    Matrix(Matrix&&) = default;
    Matrix& operator=(Matrix&&) = default;

    void resize(int rows, int columns)
    {
        rows_ = rows;
        columns_ = columns;
        data_.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0.0);
        relink();
    }

    double* operator[](int row) { return pointers_[static_cast<size_t>(row)]; }
    const double* operator[](int row) const { return pointers_[static_cast<size_t>(row)]; }
    double** rowPointers() { return pointers_.data(); }
    const double* const* rowPointers() const { return pointers_.data(); }

private:
    void relink()
    {
        pointers_.resize(static_cast<size_t>(rows_));
        for (int r = 0; r < rows_; ++r)
            pointers_[static_cast<size_t>(r)] = data_.data() + static_cast<size_t>(r) * static_cast<size_t>(columns_);
    }

    std::vector<double> data_;
    std::vector<double*> pointers_;
    int rows_ = 0;
    int columns_ = 0;
};

struct SourceAnalysis {
    std::string path;               // the cache key
    int32_t sampleRate = 0;         // analysis rate: the file's, or 48000 above that
    std::vector<float> stereo;      // interleaved L, R at sampleRate
    int32_t f0Length = 0;
    int32_t fftSize = 0;
    std::vector<double> f0;         // Hz per 5 ms frame, 0 = unvoiced
    std::vector<double> framePositions; // seconds
    std::vector<double> mono;       // 0.5 * (L + R)
    Matrix envelope;                // f0Length x (fftSize / 2 + 1), power
    Matrix aperiodicity;            // same shape

    size_t frameCount() const { return stereo.size() / 2; }
};

} // namespace morvane
