#pragma once

#include "base/Result.h"

#include <QString>

#include <functional>
#include <memory>

namespace ov {
class Model;
}

namespace tolva::recognizer {

/// The three networks of the recogniser, described with OpenVINO's operations from the
/// published weights and saved with 8-bit weights, so that loading them later is quick.
///
///  - encoder: features [1, frames, 128] → encoded [frames / 8, 640], already projected for the joint;
///  - prediction: token [1], h [2, 640], c [2, 640] → prediction [1, 640], h, c;
///  - joint: encoded [n, 640], prediction [n, 640] → scores [n, 8198]: 8193 tokens, then 5 steps.
class ModelBuilder {
public:
    static constexpr int blank = 8192;
    static constexpr int tokenCount = 8193;
    static constexpr int stepCount = 5;
    static constexpr int jointWidth = 640;
    static constexpr int layers = 2; // of the prediction network

    static constexpr const char* encoderFile = "encoder.xml";
    static constexpr const char* predictionFile = "prediction.xml";
    static constexpr const char* jointFile = "joint.xml";

    /// Reads `weights` (a safetensors file) and writes the three networks into `folder`.
    /// `progress` receives a fraction from 0 to 1; returning false from it stops the work.
    [[nodiscard]] static Result<void> build(const QString& weights, const QString& folder,
                                            const std::function<bool(double)>& progress);

    /// Joins the 8-bit matrices that one input is multiplied by into single products of up to 2 Mi weights, whose
    /// results are split into theirs, and returns how many products it made: the attention's query and key, above
    /// all, and its value alone. A joined matrix the runtime would lay out twice (see `widenNarrowMatrices`) is
    /// made with the rows of zeros already, and a matrix widened before gives only the rows its cut kept.
    static int joinProjections(ov::Model& model);

    /// Widens each 8-bit matrix that the runtime would lay out twice, and returns how many it widened; a model
    /// without such matrices is left as it is. The runtime lays out a matrix of fewer than 4 Mi weights whose
    /// rows are a multiple of 16 in one way for readings of up to 80 frames and in another for longer ones, and
    /// keeps both: some 180 MB more for the encoder once a full window has been read. With eight rows of zeros
    /// more it lays the matrix out once, the same way for every length, and reads as fast; the product's extra
    /// columns are cut off at once, so the network's results are unchanged.
    static int widenNarrowMatrices(ov::Model& model);
};

} // namespace tolva::recognizer
