/*
 * Builds three OpenVINO models, the prediction network, the joint network and the encoder, from
 * one file of weights and saves them to a folder. Weights checks each tensor's type and shape and
 * turns it into a constant, with the large matrices as signed bytes; the small helpers below it
 * assemble these into graphs. The finished encoder is then rewritten twice: products that share an
 * input are joined, and matrices the runtime would lay out twice get a few rows of zeros. Both
 * rewrites find their matrices by the exact node pattern that Weights::matrix and linear produce,
 * so these must change together. Errors and cancellation travel as exceptions up to build, which
 * turns them into a Result.
 */
#include "ModelBuilder.h"

#include "SafeTensors.h"

#include <openvino/core/graph_util.hpp>
#include <openvino/core/model.hpp>
#include <openvino/opsets/opset13.hpp>

#include "base/Paths.h"
#include "platform/Transcriber.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace tolva::recognizer {

namespace op = ov::opset13;
using ov::Node;
using ov::Output;

namespace {

// The checkpoint's dimensions, against which every tensor's shape is checked. The width must
// divide evenly by the heads, because attention reshapes 1024 into 8 × 128.
constexpr int width = 1024;
constexpr int heads = 8;
constexpr int headWidth = width / heads;
constexpr int blocks = 24;
// Used inside the root both for the layer norms and for the batch norm that is folded into the
// convolution.
constexpr float normEpsilon = 1e-5f;

// Also carries cancellation: build recognises that case by the exact text "cancelled".
struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Looks up weights by name and turns them into constants.
class Weights {
public:
    // Keeps a reference, so the opened file must outlive this object.
    explicit Weights(const SafeTensors& file) : m_file(file) {}

    // Throws unless the tensor exists, is 32-bit float and has exactly this shape, number of
    // dimensions included, so the callers can index the values without further checks.
    const TensorView& tensor(const std::string& name, std::initializer_list<std::int64_t> shape) const
    {
        const auto* t = m_file.find(name);
        if (!t || t->dtype != "F32")
            throw BuildError("missing weight " + name);
        if (!std::equal(t->shape.begin(), t->shape.end(), shape.begin(), shape.end()))
            throw BuildError("unexpected shape of " + name);
        return *t;
    }

    std::vector<float> values(const std::string& name, std::initializer_list<std::int64_t> shape) const
    {
        const auto& t = tensor(name, shape);
        std::vector<float> out(static_cast<std::size_t>(t.elements()));
        std::memcpy(out.data(), t.bytes.data(), out.size() * sizeof(float)); // the file need not be aligned
        return out;
    }

    // Checks the tensor against its shape in the file, then gives the constant the shape `as`,
    // which must hold the same number of elements. It serves to add axes of length one for
    // broadcasting, such as {8, 128} to {1, 8, 128}.
    Output<Node> constant(const std::string& name, std::initializer_list<std::int64_t> shape, const ov::Shape& as) const
    {
        auto v = values(name, shape);
        return std::make_shared<op::Constant>(ov::element::f32, as, v);
    }

    Output<Node> vector(const std::string& name, std::int64_t length) const
    {
        return constant(name, {length}, ov::Shape{static_cast<std::size_t>(length)});
    }

    /// A matrix [rows × columns] as signed bytes with one scale per row, dequantised in the graph.
    /// OpenVINO recognises convert–multiply before a matrix product and keeps the bytes.
    Output<Node> matrix(const std::vector<float>& w, std::int64_t rows, std::int64_t columns) const
    {
        std::vector<std::int8_t> bytes(w.size());
        std::vector<float> scales(static_cast<std::size_t>(rows));
        for (std::int64_t r = 0; r < rows; ++r) {
            const float* row = &w[static_cast<std::size_t>(r * columns)];
            float top = 0.0f;
            for (std::int64_t c = 0; c < columns; ++c)
                top = std::max(top, std::fabs(row[c]));
            // The row's largest magnitude maps to 127. With a largest weight of 0.254 the scale is
            // 0.002, and a weight of 0.1 is stored as 50. A row of zeros takes the scale 1, which
            // avoids dividing by zero.
            const float scale = top > 0.0f ? top / 127.0f : 1.0f;
            scales[static_cast<std::size_t>(r)] = scale;
            for (std::int64_t c = 0; c < columns; ++c) {
                const float q = std::round(row[c] / scale);
                // The clamp keeps the range symmetric: -128 is not used.
                bytes[static_cast<std::size_t>(r * columns + c)] =
                    static_cast<std::int8_t>(std::clamp(q, -127.0f, 127.0f));
            }
        }
        const ov::Shape shape{static_cast<std::size_t>(rows), static_cast<std::size_t>(columns)};
        auto q = std::make_shared<op::Constant>(ov::element::i8, shape, bytes);
        auto f = std::make_shared<op::Convert>(q, ov::element::f32);
        // Shape [rows, 1] spreads each scale over its row's columns. weightProduct looks for this
        // shape, and for the converted bytes as the first factor and the scales as the second.
        auto s = std::make_shared<op::Constant>(ov::element::f32, ov::Shape{shape[0], 1}, scales);
        return std::make_shared<op::Multiply>(f, s);
    }

    Output<Node> matrix(const std::string& name, std::int64_t rows, std::int64_t columns) const
    {
        return matrix(values(name, {rows, columns}), rows, columns);
    }

private:
    const SafeTensors& m_file;
};

// A one-dimensional constant, as the axis lists, orders and target shapes need; operations that
// want a single axis or bound get a constant with an empty shape instead.
Output<Node> i64s(std::vector<std::int64_t> v)
{
    return std::make_shared<op::Constant>(ov::element::i64, ov::Shape{v.size()}, v);
}

Output<Node> scalar(float v)
{
    return std::make_shared<op::Constant>(ov::element::f32, ov::Shape{}, std::vector<float>{v});
}

/// x [.., in] times the transposed weight [out × in], plus the bias when there is one.
Output<Node> linear(const Output<Node>& x, const Output<Node>& weight, const Output<Node>* bias = nullptr)
{
    // The weight is stored as [out × in], so the product transposes it. weightProduct accepts only
    // this form, with the first input not transposed and the second transposed.
    Output<Node> y = std::make_shared<op::MatMul>(x, weight, false, true);
    if (bias)
        y = std::make_shared<op::Add>(y, *bias);
    return y;
}

// Normalises each frame over its last axis to zero mean and unit variance, then applies the
// learned scale and offset per channel.
Output<Node> layerNorm(const Weights& w, const Output<Node>& x, const std::string& name)
{
    auto n = std::make_shared<op::MVN>(x, i64s({-1}), true, normEpsilon, ov::op::MVNEpsMode::INSIDE_SQRT);
    auto scaled = std::make_shared<op::Multiply>(n, w.vector(name + ".weight", width));
    return std::make_shared<op::Add>(scaled, w.vector(name + ".bias", width));
}

Output<Node> silu(const Output<Node>& x) { return std::make_shared<op::Swish>(x); }

// A -1 in the shape is inferred from the element count, which is how the unknown number of frames
// passes through. With the last argument true, a 0 would copy the input's dimension instead of
// meaning an empty one.
Output<Node> reshape(const Output<Node>& x, std::vector<std::int64_t> shape)
{
    return std::make_shared<op::Reshape>(x, i64s(std::move(shape)), true);
}

Output<Node> transpose(const Output<Node>& x, std::vector<std::int64_t> order)
{
    return std::make_shared<op::Transpose>(x, i64s(std::move(order)));
}

/// A feed-forward stage, which the block adds at half weight. The half is folded into the second
/// matrix: a multiply after the product would be folded into the weights by OpenVINO, and the
/// weights would then no longer be kept as bytes.
Output<Node> halfFeedForward(const Weights& w, const Output<Node>& x, const std::string& p)
{
    auto h = silu(linear(x, w.matrix(p + ".linear1.weight", 4 * width, width)));
    // The halving must come after the activation, which is not linear, so the first matrix could
    // not take it. Done before the conversion to bytes it costs no precision: a row's largest
    // value halves with the row, so the bytes stay the same and only the scales change.
    auto second = w.values(p + ".linear2.weight", {width, 4 * width});
    for (auto& v : second)
        v *= 0.5f;
    return linear(h, w.matrix(second, width, 4 * width));
}

/// Relative positions for T frames: rows for the distances T−1 down to −(T−1), each with sines
/// and cosines interleaved, [2T−1, width].
Output<Node> relativePositions(const Output<Node>& frames)
{
    auto t = std::make_shared<op::Convert>(frames, ov::element::f32);
    // Range leaves out its stop, so T = 3 runs from 2 to just before -3 and gives 2, 1, 0, -1, -2,
    // which is 2T - 1 rows.
    auto start = std::make_shared<op::Subtract>(t, scalar(1.0f));
    auto stop = std::make_shared<op::Negative>(t);
    auto positions = std::make_shared<op::Range>(start, stop, scalar(-1.0f), ov::element::f32);
    std::vector<float> frequencies(width / 2);
    // The frequency is 10000 to the power -2i / 1024: 1 for i = 0 and 0.01 for i = 256.
    for (int i = 0; i < width / 2; ++i)
        frequencies[i] = static_cast<float>(std::exp(-(2.0 * i) * std::log(10000.0) / width));
    auto freq = std::make_shared<op::Constant>(ov::element::f32, ov::Shape{1, width / 2}, frequencies);
    auto angles = std::make_shared<op::Multiply>(std::make_shared<op::Unsqueeze>(positions, i64s({1})), freq);
    // Both get a last axis of length one. Joined there they form sine and cosine pairs, which the
    // reshape flattens to sin 0, cos 0, sin 1, cos 1 and so on. Joining along axis 1 would put all
    // sines before all cosines.
    auto sines = std::make_shared<op::Unsqueeze>(std::make_shared<op::Sin>(angles), i64s({2}));
    auto cosines = std::make_shared<op::Unsqueeze>(std::make_shared<op::Cos>(angles), i64s({2}));
    auto both = std::make_shared<op::Concat>(ov::OutputVector{sines, cosines}, 2);
    return reshape(both, {-1, width});
}

/// For scores against positions [heads, T, 2T−1], the index of distance i − j for query i and
/// key j: (T−1) − i + j, broadcast over the heads.
Output<Node> shiftIndex(const Output<Node>& frames, const Output<Node>& like)
{
    auto zero = std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{0});
    auto one = std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{1});
    const auto& t = frames;
    // For T = 3 the rows of the index are 2 3 4, 1 2 3 and 0 1 2. Column 2 of the positions is
    // distance 0, so the diagonal reads it, and a key one frame later than its query reads column
    // 3, distance -1.
    auto range = std::make_shared<op::Range>(zero, t, one, ov::element::i64);
    auto rows = std::make_shared<op::Unsqueeze>(range, i64s({1}));
    auto columns = std::make_shared<op::Unsqueeze>(range, i64s({0}));
    auto last = std::make_shared<op::Subtract>(t, one);
    auto index = std::make_shared<op::Add>(std::make_shared<op::Subtract>(last, rows), columns);
    // GatherElements wants an index with as many axes as its data and the same heads and rows; the
    // content scores [h, T, T] have just that shape.
    return std::make_shared<op::Broadcast>(index, std::make_shared<op::ShapeOf>(like));
}

// Self-attention whose score for a query and a key is the sum of a content part and a part that
// depends only on the distance between the two frames. No mask is applied, so each frame weighs
// all frames of the reading.
Output<Node> attention(const Weights& w, const Output<Node>& x, const Output<Node>& positions,
                       const Output<Node>& frames, const std::string& p)
{
    auto heads3 = [](const Output<Node>& y) { return reshape(y, {-1, heads, headWidth}); };
    // The three products read the same x, which is what lets joinProjections put some of them
    // together. The position matrices of all the blocks share one input in the same way.
    auto q = heads3(linear(x, w.matrix(p + ".q_proj.weight", width, width)));
    auto k = heads3(linear(x, w.matrix(p + ".k_proj.weight", width, width)));
    auto v = heads3(linear(x, w.matrix(p + ".v_proj.weight", width, width)));
    auto pos = heads3(linear(positions, w.matrix(p + ".relative_k_proj.weight", width, width)));
    // Transformer-XL's two biases, as the checkpoint was trained: `bias_u` joins the query for the scores
    // against content, `bias_v` for those against positions. The constants carry their names, by which a
    // model folder prepared with the biases the other way round is told apart and mended in place.
    const ov::Shape biasShape{1, heads, headWidth};
    auto bias = [&](const char* name) {
        auto c = w.constant(p + "." + name, {heads, headWidth}, biasShape);
        c.get_node()->set_friendly_name(p + "." + name);
        return c;
    };
    auto forContent = transpose(std::make_shared<op::Add>(q, bias("bias_u")), {1, 0, 2});
    auto forPosition = transpose(std::make_shared<op::Add>(q, bias("bias_v")), {1, 0, 2});
    // Queries are [h, T, d] and keys [h, d, T], so the product scores each query against each key
    // within one head.
    auto content = std::make_shared<op::MatMul>(forContent, transpose(k, {1, 2, 0}));       // [h, T, T]
    auto byPosition = std::make_shared<op::MatMul>(forPosition, transpose(pos, {1, 2, 0})); // [h, T, 2T−1]
    // Picks for each query and key the column of their distance, which brings [h, T, 2T−1] down to
    // [h, T, T] so that the two parts can be added.
    auto shifted = std::make_shared<op::GatherElements>(byPosition, shiftIndex(frames, content), 2);
    auto scores = std::make_shared<op::Multiply>(std::make_shared<op::Add>(content, shifted),
                                                 scalar(1.0f / std::sqrt(static_cast<float>(headWidth))));
    // The last axis runs over the keys, so the weights of one query sum to one.
    auto weights = std::make_shared<op::Softmax>(scores, -1);
    auto context = std::make_shared<op::MatMul>(weights, transpose(v, {1, 0, 2})); // [h, T, d]
    auto joined = reshape(transpose(context, {1, 0, 2}), {-1, width});
    return linear(joined, w.matrix(p + ".o_proj.weight", width, width));
}

Output<Node> convolution(const Weights& w, const Output<Node>& x, const std::string& p)
{
    // A convolution with a kernel of length one is a matrix product per frame, so its weight
    // [2048, 1024, 1] is read as [2048 × 1024] and stored as bytes like the others.
    auto expanded =
        linear(x, w.matrix(w.values(p + ".pointwise_conv1.weight", {2 * width, width, 1}), 2 * width, width));
    // Splits the 2048 channels along axis 1 into two halves; the sigmoid of the second gates the
    // first.
    auto halves = std::make_shared<op::Split>(
        expanded, std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{1}), 2);
    Output<Node> gated =
        std::make_shared<op::Multiply>(halves->output(0), std::make_shared<op::Sigmoid>(halves->output(1)));

    // The depthwise convolution along time, with its batch norm folded into weights and bias.
    auto kernel = w.values(p + ".depthwise_conv.weight", {width, 1, 9});
    const auto gamma = w.values(p + ".norm.weight", {width});
    const auto beta = w.values(p + ".norm.bias", {width});
    const auto mean = w.values(p + ".norm.running_mean", {width});
    const auto var = w.values(p + ".norm.running_var", {width});
    std::vector<float> bias(width);
    for (int c = 0; c < width; ++c) {
        // Batch norm computes gamma · (y - mean) / sqrt(var + eps) + beta, which is g · y + (beta
        // - mean · g). With gamma 2, variance 4, mean 3 and beta 1, g is about 1 and the bias
        // about -2. This holds because the stored mean and variance are fixed numbers, and because
        // the norm follows the convolution directly, before the activation.
        const float g = gamma[c] / std::sqrt(var[c] + normEpsilon);
        for (int k = 0; k < 9; ++k)
            kernel[static_cast<std::size_t>(c * 9 + k)] *= g;
        bias[c] = beta[c] - mean[c] * g;
    }
    // GroupConvolution takes [groups, out, in, length]: one filter of nine values for each
    // channel.
    auto filters = std::make_shared<op::Constant>(ov::element::f32, ov::Shape{width, 1, 1, 9}, kernel);
    auto channels = std::make_shared<op::Unsqueeze>(transpose(gated, {1, 0}), i64s({0})); // [1, C, T]
    // Four zeros on each side keep a kernel of nine at T frames, T + 8 - 8, which the block's
    // addition needs.
    auto depthwise = std::make_shared<op::GroupConvolution>(channels, filters, ov::Strides{1}, ov::CoordinateDiff{4},
                                                            ov::CoordinateDiff{4}, ov::Strides{1});
    auto biased = std::make_shared<op::Add>(
        depthwise, std::make_shared<op::Constant>(ov::element::f32, ov::Shape{1, width, 1}, bias));
    auto back = transpose(std::make_shared<op::Squeeze>(silu(biased), i64s({0})), {1, 0});
    return linear(back, w.matrix(w.values(p + ".pointwise_conv2.weight", {width, width, 1}), width, width));
}

// Four stages run in a fixed order: half feed-forward, attention, convolution, half feed-forward.
// Each reads a normalised x and adds its result to the x that was not normalised. The last norm
// replaces x instead of being added, and its output is the next block's input.
Output<Node> conformerBlock(const Weights& w, Output<Node> x, const Output<Node>& positions, const Output<Node>& frames,
                            int index)
{
    const std::string p = "encoder.layers." + std::to_string(index);
    x = std::make_shared<op::Add>(x,
                                  halfFeedForward(w, layerNorm(w, x, p + ".norm_feed_forward1"), p + ".feed_forward1"));
    x = std::make_shared<op::Add>(
        x, attention(w, layerNorm(w, x, p + ".norm_self_att"), positions, frames, p + ".self_attn"));
    x = std::make_shared<op::Add>(x, convolution(w, layerNorm(w, x, p + ".norm_conv"), p + ".conv"));
    x = std::make_shared<op::Add>(x,
                                  halfFeedForward(w, layerNorm(w, x, p + ".norm_feed_forward2"), p + ".feed_forward2"));
    return layerNorm(w, x, p + ".norm_out");
}

// A convolution over time and mel with a bias per channel; its weights stay floats. Half the
// kernel as padding keeps the size at stride 1 and halves it, rounded up, at stride 2 with kernel
// 3. With `depthwise` each channel has its own filter and `in` is not read.
Output<Node> conv2d(const Weights& w, const Output<Node>& x, const std::string& p, std::int64_t in, std::int64_t kernel,
                    std::size_t stride, bool depthwise)
{
    constexpr std::int64_t channels = 256;
    const std::ptrdiff_t pad = kernel / 2;
    Output<Node> y;
    if (depthwise) {
        auto filters =
            w.constant(p + ".weight", {channels, 1, kernel, kernel},
                       ov::Shape{channels, 1, 1, static_cast<std::size_t>(kernel), static_cast<std::size_t>(kernel)});
        y = std::make_shared<op::GroupConvolution>(x, filters, ov::Strides{stride, stride},
                                                   ov::CoordinateDiff{pad, pad}, ov::CoordinateDiff{pad, pad},
                                                   ov::Strides{1, 1});
    } else {
        auto filters = w.constant(p + ".weight", {channels, in, kernel, kernel},
                                  ov::Shape{channels, static_cast<std::size_t>(in), static_cast<std::size_t>(kernel),
                                            static_cast<std::size_t>(kernel)});
        y = std::make_shared<op::Convolution>(x, filters, ov::Strides{stride, stride}, ov::CoordinateDiff{pad, pad},
                                              ov::CoordinateDiff{pad, pad}, ov::Strides{1, 1});
    }
    return std::make_shared<op::Add>(y, w.constant(p + ".bias", {channels}, ov::Shape{1, channels, 1, 1}));
}

// Reports progress from about 0.08 after the first block to 0.85 after the last. A callback that
// returns false ends the work by an exception.
std::shared_ptr<ov::Model> encoder(const Weights& w, const std::function<bool(double)>& progress)
{
    // The batch is fixed at one, because the reshape after the subsampling folds the batch axis
    // away; only the number of frames is open.
    auto features = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{1, -1, 128});
    features->set_friendly_name("features");
    features->output(0).set_names({"features"});

    // Subsampling on time × mel: [1, 1, T, 128] → [1, 256, T/8, 16] → [T/8, 4096] → [T/8, 1024].
    const std::string s = "encoder.subsampling.layers.";
    Output<Node> x = std::make_shared<op::Unsqueeze>(features, i64s({1}));
    // Three of the five layers have stride 2. 100 frames become 50, 25 and 13, and 128 bands
    // become 64, 32 and 16.
    x = std::make_shared<op::Relu>(conv2d(w, x, s + "0", 1, 3, 2, false));
    x = conv2d(w, x, s + "2", 256, 3, 2, true);
    x = std::make_shared<op::Relu>(conv2d(w, x, s + "3", 256, 1, 1, false));
    x = conv2d(w, x, s + "5", 256, 3, 2, true);
    x = std::make_shared<op::Relu>(conv2d(w, x, s + "6", 256, 1, 1, false));
    // Time moves ahead of the channels first, so that each row gathers the 256 · 16 = 4096 values
    // of one frame. Flattening without the transpose would mix frames.
    x = reshape(transpose(x, {0, 2, 1, 3}), {-1, 4096});
    auto subBias = w.vector("encoder.subsampling.linear.bias", width);
    x = linear(x, w.matrix("encoder.subsampling.linear.weight", width, 4096), &subBias);

    // The index has an empty shape, so Gather returns the frame count as a scalar, which the Range
    // operations need for their bounds. It is read after the subsampling, as T there is the
    // shortened length.
    auto frames = std::make_shared<op::Gather>(
        std::make_shared<op::ShapeOf>(x),
        std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{0}),
        std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{0}));
    // Built once and shared by all blocks, since the distances depend only on the number of
    // frames.
    auto positions = relativePositions(frames);
    for (int b = 0; b < blocks; ++b) {
        x = conformerBlock(w, x, positions, frames, b);
        if (progress && !progress(0.05 + 0.8 * (b + 1) / blocks))
            throw BuildError("cancelled");
    }
    auto projBias = w.vector("encoder_projector.bias", ModelBuilder::jointWidth);
    x = linear(x, w.matrix("encoder_projector.weight", ModelBuilder::jointWidth, width), &projBias);
    auto result = std::make_shared<op::Result>(x);
    x.get_node()->output(0).set_names({"encoded"});
    return std::make_shared<ov::Model>(ov::ResultVector{result}, ov::ParameterVector{features}, "encoder");
}

// One step of a stacked LSTM for one token. The model keeps no state: the caller passes h and c,
// and h_out and c_out have the same shape, [layers, hidden], so they can be passed in again for
// the next token.
std::shared_ptr<ov::Model> prediction(const Weights& w)
{
    constexpr int hidden = ModelBuilder::jointWidth;
    auto token = std::make_shared<op::Parameter>(ov::element::i64, ov::PartialShape{1});
    auto h = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{ModelBuilder::layers, hidden});
    auto c = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{ModelBuilder::layers, hidden});
    token->output(0).set_names({"token"});
    h->output(0).set_names({"h"});
    c->output(0).set_names({"c"});

    // The embedding as bytes with a scale per token; the blank's row is where prediction starts.
    auto table = w.values("decoder.embedding.weight", {ModelBuilder::tokenCount, hidden});
    auto embedded = w.matrix(table, ModelBuilder::tokenCount, hidden);
    auto axis0 = std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{0});
    // The token has shape [1], so the lookup yields one row with its leading axis kept, as the
    // products below expect.
    Output<Node> x = std::make_shared<op::Gather>(embedded, token, axis0); // [1, hidden]

    auto one = std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{1});
    // One slice [1, hidden] of the state for each layer.
    auto hs = std::make_shared<op::Split>(h, axis0, ModelBuilder::layers);
    auto cs = std::make_shared<op::Split>(c, axis0, ModelBuilder::layers);
    ov::OutputVector hOut, cOut;
    for (int l = 0; l < ModelBuilder::layers; ++l) {
        const std::string n = std::to_string(l);
        auto bih = w.vector("decoder.lstm.bias_ih_l" + n, 4 * hidden);
        auto bhh = w.vector("decoder.lstm.bias_hh_l" + n, 4 * hidden);
        // All four gates are computed in one product per input, so each matrix has 4 · hidden
        // rows. The checkpoint has a bias for the input and another for the state, and both are
        // added.
        auto gates = std::make_shared<op::Add>(
            linear(x, w.matrix("decoder.lstm.weight_ih_l" + n, 4 * hidden, hidden), &bih),
            linear(hs->output(l), w.matrix("decoder.lstm.weight_hh_l" + n, 4 * hidden, hidden), &bhh));
        // The order of the parts is the order in which the weights' rows are stacked; exchanging
        // two of them would still build but compute something else.
        auto parts = std::make_shared<op::Split>(gates, one, 4); // i, f, g, o
        auto in = std::make_shared<op::Sigmoid>(parts->output(0));
        auto forget = std::make_shared<op::Sigmoid>(parts->output(1));
        auto cell = std::make_shared<op::Tanh>(parts->output(2));
        auto out = std::make_shared<op::Sigmoid>(parts->output(3));
        // The new cell state is the forgotten old one plus the gated candidate, and the output
        // gate then acts on its tanh.
        auto c2 = std::make_shared<op::Add>(std::make_shared<op::Multiply>(forget, cs->output(l)),
                                            std::make_shared<op::Multiply>(in, cell));
        auto h2 = std::make_shared<op::Multiply>(out, std::make_shared<op::Tanh>(c2));
        hOut.push_back(h2);
        cOut.push_back(c2);
        // The next layer reads this layer's new output, not its old state.
        x = h2;
    }
    auto projBias = w.vector("decoder.decoder_projector.bias", hidden);
    auto g = linear(x, w.matrix("decoder.decoder_projector.weight", hidden, hidden), &projBias);
    auto gr = std::make_shared<op::Result>(g);
    auto hr = std::make_shared<op::Result>(std::make_shared<op::Concat>(hOut, 0));
    auto cr = std::make_shared<op::Result>(std::make_shared<op::Concat>(cOut, 0));
    // The names go on the tensor that feeds the result. Outputs are looked up by these names, so
    // they belong to the contract with whoever runs the model.
    gr->input_value(0).set_names({"prediction"});
    hr->input_value(0).set_names({"h_out"});
    cr->input_value(0).set_names({"c_out"});
    return std::make_shared<ov::Model>(ov::ResultVector{gr, hr, cr}, ov::ParameterVector{token, h, c}, "prediction");
}

// Adds an encoded frame and a prediction, and scores the tokens and the steps in one row of
// tokenCount + stepCount values. The scores are raw, with no softmax. Both first dimensions are
// open, so a single prediction can be broadcast over several frames.
std::shared_ptr<ov::Model> joint(const Weights& w)
{
    constexpr int hidden = ModelBuilder::jointWidth;
    constexpr int outputs = ModelBuilder::tokenCount + ModelBuilder::stepCount;
    auto enc = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{-1, hidden});
    auto pred = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{-1, hidden});
    enc->output(0).set_names({"encoded"});
    pred->output(0).set_names({"prediction"});
    auto sum = std::make_shared<op::Relu>(std::make_shared<op::Add>(enc, pred));
    auto bias = w.vector("joint.head.bias", outputs);
    auto scores = linear(sum, w.matrix("joint.head.weight", outputs, hidden), &bias);
    auto r = std::make_shared<op::Result>(scores);
    r->input_value(0).set_names({"scores"});
    return std::make_shared<ov::Model>(ov::ResultVector{r}, ov::ParameterVector{enc, pred}, "joint");
}

} // namespace

namespace {

// The runtime's choice, measured: matrices of 4 Mi weights or more, and those whose rows are no multiple of 16, are
// laid out one way for every length of reading; others one way for readings of up to 80 frames and another for
// longer ones, and it keeps both.
constexpr std::size_t largeMatrix = std::size_t{4} << 20;
// Eight more rows on a multiple of 16 leave a remainder of 8, which takes the matrix out of the
// group that is laid out twice: 1024 becomes 1032.
constexpr std::size_t extraRows = 8;

// True for 1024 × 1024, which is 1 Mi weights. False for the feed-forward's 4096 × 1024, which is
// exactly 4 Mi and so already counts as large.
bool laidOutTwice(std::size_t rows, std::size_t columns) { return rows % 16 == 0 && rows * columns < largeMatrix; }

// A joined matrix of more weights than this, the attention's query, key and value as one, reads no faster than two
// products and keeps some 1.3 MB more of the runtime's working memory for each.
constexpr std::size_t largestJoined = std::size_t{2} << 20;

/// x times the transposed weight, which is its signed bytes, converted, times one scale per row.
struct WeightProduct {
    // Shared pointers, so the constants stay readable after the product has been replaced in the
    // graph.
    std::shared_ptr<op::MatMul> product;
    std::shared_ptr<op::Constant> bytes, scales;
    std::size_t rows = 0, columns = 0;
};

// Matches one exact pattern: a product whose second input, transposed, is a two-dimensional i8
// constant converted and multiplied by an f32 constant [rows, 1]. Anything else gives nullopt and
// is left alone by both rewrites, for instance a product of two computed values as in attention.
std::optional<WeightProduct> weightProduct(const std::shared_ptr<Node>& node)
{
    const auto product = std::dynamic_pointer_cast<op::MatMul>(node);
    if (!product || product->get_transpose_a() || !product->get_transpose_b())
        return std::nullopt;
    const auto scaled = std::dynamic_pointer_cast<op::Multiply>(product->get_input_node_shared_ptr(1));
    if (!scaled)
        return std::nullopt;
    const auto converted = std::dynamic_pointer_cast<op::Convert>(scaled->get_input_node_shared_ptr(0));
    const auto scales = std::dynamic_pointer_cast<op::Constant>(scaled->get_input_node_shared_ptr(1));
    if (!converted || !scales || scales->get_element_type() != ov::element::f32)
        return std::nullopt;
    const auto bytes = std::dynamic_pointer_cast<op::Constant>(converted->get_input_node_shared_ptr(0));
    if (!bytes || bytes->get_element_type() != ov::element::i8 || bytes->get_shape().size() != 2)
        return std::nullopt;
    const std::size_t rows = bytes->get_shape()[0], columns = bytes->get_shape()[1];
    if (scales->get_shape() != ov::Shape{rows, 1})
        return std::nullopt;
    return WeightProduct{product, bytes, scales, rows, columns};
}

/// The first `rows` rows of an 8-bit matrix with `extra` rows of zeros after them, as a weight for a product.
Output<Node> weightRows(const std::vector<std::int8_t>& bytes, const std::vector<float>& scales, std::size_t rows,
                        std::size_t columns, std::size_t extra)
{
    // `rows` may be fewer than the matrix holds, which drops zeros added earlier. The extra rows
    // have zero bytes and a zero scale, so their outputs are zero.
    std::vector<std::int8_t> b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(rows * columns));
    b.resize((rows + extra) * columns, 0);
    std::vector<float> s(scales.begin(), scales.begin() + static_cast<std::ptrdiff_t>(rows));
    s.resize(rows + extra, 0.0f);
    auto q = std::make_shared<op::Constant>(ov::element::i8, ov::Shape{rows + extra, columns}, b);
    return std::make_shared<op::Multiply>(
        std::make_shared<op::Convert>(q, ov::element::f32),
        std::make_shared<op::Constant>(ov::element::f32, ov::Shape{rows + extra, 1}, s));
}

// Reads the data as bytes, so the constant must be of type i8, which weightProduct has checked;
// floatsOf relies on it for f32 in the same way.
std::vector<std::int8_t> bytesOf(const op::Constant& c)
{
    const auto* first = c.get_data_ptr<std::int8_t>();
    return {first, first + shape_size(c.get_shape())};
}

std::vector<float> floatsOf(const op::Constant& c)
{
    const auto* first = c.get_data_ptr<float>();
    return {first, first + shape_size(c.get_shape())};
}

/// The cut that a widening put after `p`: its first `rows` columns, when that is all that reads it.
std::shared_ptr<op::Slice> cutAfter(const WeightProduct& p, std::size_t& rows)
{
    // Set before any return, so the caller has a usable count even when there is no cut.
    rows = p.rows;
    const auto readers = p.product->output(0).get_target_inputs();
    // With a second reader the product's full width may be in use, and the cut's result could not
    // stand for it.
    if (readers.size() != 1)
        return nullptr;
    const auto cut = std::dynamic_pointer_cast<op::Slice>(readers.begin()->get_node()->shared_from_this());
    if (!cut || cut->get_input_size() != 5)
        return nullptr;
    // The single number in an input of the slice, or nothing when the input is not a constant or
    // holds more than one value.
    const auto value = [&](std::size_t input) -> std::optional<std::int64_t> {
        const auto c = std::dynamic_pointer_cast<op::Constant>(cut->get_input_node_shared_ptr(input));
        if (!c || shape_size(c->get_shape()) != 1)
            return std::nullopt;
        return c->cast_vector<std::int64_t>().front();
    };
    const auto start = value(1), stop = value(2), step = value(3), axis = value(4);
    const auto rank = p.product->get_output_partial_shape(0).rank();
    // Accepts only the first columns of the last axis. An empty optional compares unequal to 0 and
    // 1, so a start or step that is not constant is refused too.
    if (start != 0 || step != 1 || !stop || !axis || *stop <= 0 || static_cast<std::size_t>(*stop) > p.rows ||
        !rank.is_static() || (*axis != -1 && *axis != rank.get_length() - 1))
        return nullptr;
    rows = static_cast<std::size_t>(*stop);
    return cut;
}

} // namespace

// Stacks the matrices that multiply one input into a single matrix and splits the result again, so
// the input is multiplied once for several of them. It first collects and groups the products and
// only then changes the graph. Returns the number of joined products.
int ModelBuilder::joinProjections(ov::Model& model)
{
    // The products of one input with several matrices of the same width, in the order of the graph, each with the
    // rows it gives: all of a matrix's rows, or those a widening's cut leaves.
    struct Part {
        WeightProduct p;
        std::size_t rows;
        Output<Node> result; // what the rest of the network reads
    };
    std::vector<std::pair<Output<Node>, std::vector<Part>>> byInput;
    for (const auto& node : model.get_ordered_ops()) {
        auto p = weightProduct(node);
        if (!p)
            continue;
        std::size_t rows = 0;
        // When an earlier widening is found, the part is the cut's output and its real rows, so
        // that the zeros in between do not end up inside the joined matrix.
        const auto cut = cutAfter(*p, rows);
        const Output<Node> input = p->product->input_value(0);
        // Stacked rows need equal columns, so the width is part of the key. A linear search over a
        // vector keeps the groups in graph order.
        auto group = std::find_if(byInput.begin(), byInput.end(), [&](const auto& g) {
            return g.first == input && g.second.front().p.columns == p->columns;
        });
        if (group == byInput.end())
            group = byInput.insert(byInput.end(), {input, {}});
        const Output<Node> result = cut ? cut->output(0) : p->product->output(0);
        group->second.push_back({*p, rows, result});
    }
    // Each input's products are joined in their order, as many at a time as the largest joined matrix holds.
    std::vector<std::vector<Part>> groups;
    for (auto& [input, parts] : byInput) {
        // Starting above the limit makes the first part of every input open a new group. Query,
        // key and value have 1 Mi weights each: the first two fill the 2 Mi exactly and share a
        // group, and the third opens another. A matrix above the limit ends up alone.
        std::size_t weights = largestJoined + 1;
        for (auto& part : parts) {
            if (weights + part.rows * part.p.columns > largestJoined) {
                groups.emplace_back();
                weights = 0;
            }
            weights += part.rows * part.p.columns;
            groups.back().push_back(std::move(part));
        }
    }
    int joined = 0;
    for (auto& parts : groups) {
        // A product on its own stays as it is; widenNarrowMatrices can still take it up later.
        if (parts.size() < 2)
            continue;
        const Output<Node> input = parts.front().p.product->input_value(0);
        const std::size_t columns = parts.front().p.columns;
        std::size_t rows = 0;
        std::vector<std::int8_t> bytes;
        std::vector<float> scales;
        std::vector<std::int64_t> lengths;
        for (const auto& part : parts) {
            const auto b = bytesOf(*part.p.bytes);
            const auto s = floatsOf(*part.p.scales);
            // Takes only the rows that are in use, leaving out zeros from an earlier widening.
            bytes.insert(bytes.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(part.rows * columns));
            scales.insert(scales.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(part.rows));
            rows += part.rows;
            lengths.push_back(static_cast<std::int64_t>(part.rows));
        }
        // The joined matrix is widened as it is made where the runtime would lay it out twice: its rows of zeros
        // give a last part that nothing reads.
        const std::size_t extra = laidOutTwice(rows, columns) ? extraRows : 0;
        if (extra > 0)
            lengths.push_back(static_cast<std::int64_t>(extra));
        auto product =
            std::make_shared<op::MatMul>(input, weightRows(bytes, scales, rows, columns, extra), false, true);
        product->set_friendly_name(parts.front().p.product->get_friendly_name() + ".joined");
        auto split = std::make_shared<op::VariadicSplit>(
            product, std::make_shared<op::Constant>(ov::element::i64, ov::Shape{}, std::vector<std::int64_t>{-1}),
            i64s(lengths));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The part takes over the tensor names before the readers are pointed at it, so an
            // output that is looked up by name is still found. The old products then no longer
            // lead to any result.
            split->output(i).get_tensor().set_names(parts[i].result.get_names());
            parts[i].result.replace(split->output(i));
        }
        ++joined;
    }
    return joined;
}

// Appends eight rows of zeros to each matrix that the runtime would lay out twice and slices the
// product back to its former width, so the readers see the same values. A widened matrix no longer
// meets the condition, so a second call passes over it. Returns the number of matrices widened.
int ModelBuilder::widenNarrowMatrices(ov::Model& model)
{
    int widened = 0;
    for (const auto& node : model.get_ordered_ops()) {
        const auto p = weightProduct(node);
        if (!p || !laidOutTwice(p->rows, p->columns))
            continue;
        auto wide = std::make_shared<op::MatMul>(
            p->product->input_value(0),
            weightRows(bytesOf(*p->bytes), floatsOf(*p->scales), p->rows, p->columns, extraRows), false, true);
        // Start 0, stop at the former rows, step 1, last axis: the form that cutAfter recognises,
        // so the two must be changed together.
        auto cut = std::make_shared<op::Slice>(wide, i64s({0}), i64s({static_cast<std::int64_t>(p->rows)}), i64s({1}),
                                               i64s({-1}));
        // The cut takes the product's name, since it now yields what the product did.
        cut->set_friendly_name(p->product->get_friendly_name());
        ov::replace_node(p->product, cut);
        ++widened;
    }
    return widened;
}

// Writes the three models into the folder and reports progress between 0 and 1. An exception from
// the checks above or from OpenVINO becomes an error in the result. The prediction and joint files
// are written before the encoder is built, so they are already in the folder if the encoder fails
// or is cancelled.
Result<void> ModelBuilder::build(const QString& weightsPath, const QString& folder,
                                 const std::function<bool(double)>& progress)
{
    auto file = SafeTensors::open(weightsPath);
    if (!file)
        return failure(file.error());
    try {
        // `file` is declared outside the try block and outlives `w`, which only refers to it.
        Weights w(*file);
        auto save = [&](const std::shared_ptr<ov::Model>& model, const char* name) {
            const auto path = QFile::encodeName(Paths::join(folder, QString::fromLatin1(name))).toStdString();
            // The last argument turns off OpenVINO's compression to 16-bit floats, so the scales,
            // biases and convolution filters are saved at full precision.
            ov::save_model(model, path, false);
        };
        if (progress && !progress(0.0))
            throw BuildError("cancelled");
        save(prediction(w), predictionFile);
        save(joint(w), jointFile);
        // Joining comes before widening: a joined matrix is widened once as a whole when it needs
        // it, and the second pass then deals only with the matrices left on their own.
        auto enc = encoder(w, progress);
        (void)joinProjections(*enc);
        (void)widenNarrowMatrices(*enc);
        save(enc, encoderFile);
        // Everything is written by now, so the callback's answer is not looked at.
        if (progress)
            progress(1.0);
    } catch (const std::exception& e) {
        // Cancellation gets its own error code so that the caller can tell it from a failure; the
        // text must match the one thrown here and in encoder.
        if (std::string_view(e.what()) == "cancelled")
            return failure(transcriberError(TranscriberCode::cancelled, QStringLiteral("cancelled")));
        return failure(
            Error::plain(QStringLiteral("The speech model could not be prepared: ") + QString::fromUtf8(e.what())));
    }
    return {};
}

} // namespace tolva::recognizer
