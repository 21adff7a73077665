#include "recognizer/ModelBuilder.h"
#include "recognizer/ModelStore.h"

#include "base/Files.h"
#include "base/Paths.h"

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <sys/stat.h>

using namespace tolva;
using namespace tolva::recognizer;
namespace op = ov::opset13;

namespace {

/// x [?, columns] times an 8-bit matrix [rows × columns] as the prepared networks hold one: signed bytes,
/// converted, times a scale per row, the product taking the matrix transposed.
ov::Output<ov::Node> product(const ov::Output<ov::Node>& x, std::size_t rows, std::size_t columns, std::mt19937& random,
                             bool transposed = true)
{
    std::uniform_int_distribution<int> byte(-127, 127);
    std::vector<std::int8_t> bytes(rows * columns);
    for (auto& b : bytes)
        b = static_cast<std::int8_t>(byte(random));
    std::vector<float> scales(rows);
    for (std::size_t r = 0; r < rows; ++r)
        scales[r] = 0.001f * static_cast<float>(r + 1);
    const ov::Shape shape = transposed ? ov::Shape{rows, columns} : ov::Shape{columns, rows};
    const ov::Shape scaleShape = transposed ? ov::Shape{rows, 1} : ov::Shape{1, rows};
    auto weight = std::make_shared<op::Multiply>(
        std::make_shared<op::Convert>(std::make_shared<op::Constant>(ov::element::i8, shape, bytes), ov::element::f32),
        std::make_shared<op::Constant>(ov::element::f32, scaleShape, scales));
    return std::make_shared<op::MatMul>(x, weight, false, transposed);
}

std::shared_ptr<op::Parameter> input(const std::string& name, std::int64_t columns)
{
    auto p = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{-1, columns});
    p->output(0).set_names({name});
    return p;
}

/// A network of `inputs` whose outputs are `outs`, named out0, out1, ...
std::shared_ptr<ov::Model> networkOf(const ov::OutputVector& outs, const ov::ParameterVector& inputs)
{
    ov::ResultVector results;
    for (const auto& out : outs) {
        auto r = std::make_shared<op::Result>(out);
        r->input_value(0).set_names({"out" + std::to_string(results.size())});
        results.push_back(r);
    }
    return std::make_shared<ov::Model>(results, inputs, "test");
}

/// Five outputs: matrices of 16 and 48 rows (widened), 20 rows (no multiple of 16), 4 Mi weights (large), and
/// one that is not transposed; the first two in a row, so that a widened product feeds another.
std::shared_ptr<ov::Model> network()
{
    std::mt19937 random(7);
    auto x = input("x", 32), y = input("y", 1024);
    auto narrow = product(x, 16, 32, random);
    auto fed = product(narrow, 48, 16, random);
    auto odd = product(x, 20, 32, random);
    auto large = product(y, 4096, 1024, random);
    auto plain = product(x, 16, 32, random, false);
    return networkOf({narrow, fed, odd, large, plain}, {x, y});
}

/// An attention's three projections of one input, [?, 1024] by 1024 rows each, and a product of another input.
std::shared_ptr<ov::Model> projections()
{
    std::mt19937 random(11);
    auto x = input("x", 1024), y = input("y", 32);
    auto q = product(x, 1024, 1024, random), k = product(x, 1024, 1024, random), v = product(x, 1024, 1024, random);
    return networkOf({q, k, v, product(y, 16, 32, random)}, {x, y});
}

/// Every output of `model` for inputs of `rows` rows.
std::vector<std::vector<float>> outputs(const std::shared_ptr<ov::Model>& model, std::size_t rows)
{
    ov::Core core;
    auto request = core.compile_model(model, "CPU", ov::inference_num_threads(1)).create_infer_request();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto& input : model->inputs()) {
        ov::Tensor t(ov::element::f32, {rows, static_cast<std::size_t>(input.get_partial_shape()[1].get_length())});
        for (std::size_t i = 0; i < t.get_size(); ++i)
            t.data<float>()[i] = value(random);
        request.set_tensor(input, t);
    }
    request.infer();
    std::vector<std::vector<float>> out;
    for (const auto& output : model->outputs()) {
        const auto t = request.get_tensor(output);
        out.emplace_back(t.data<const float>(), t.data<const float>() + t.get_size());
    }
    return out;
}

/// The outputs of both models agree, at short and long readings on either side of where the runtime would change
/// its layout.
void expectSameResults(const std::shared_ptr<ov::Model>& model, const std::shared_ptr<ov::Model>& changed)
{
    for (const std::size_t rows : {1u, 5u, 80u, 81u, 120u}) {
        const auto expected = outputs(model, rows);
        const auto got = outputs(changed, rows);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(got[n].size(), expected[n].size()) << "output " << n << ", " << rows << " rows";
            // Within rounding of the output's own size: the runtime may sum a long row in another order.
            float largest = 0.0f;
            for (const float e : expected[n])
                largest = std::max(largest, std::fabs(e));
            for (std::size_t i = 0; i < expected[n].size(); ++i)
                ASSERT_NEAR(got[n][i], expected[n][i], 1e-4f * (1.0f + largest))
                    << "output " << n << ", " << rows << " rows, value " << i;
        }
    }
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

/// The 8-bit products that read the input `name` directly, by their matrices' rows.
std::vector<std::size_t> productsOf(const ov::Model& model, const std::string& name)
{
    std::vector<std::size_t> rows;
    for (const auto& node : model.get_ordered_ops())
        if (const auto p = std::dynamic_pointer_cast<op::MatMul>(node); p && p->input_value(0).get_names().count(name))
            for (const auto& weight : p->get_input_node_ptr(1)->input_value(0).get_node()->outputs())
                rows.push_back(weight.get_shape()[0]);
    return rows;
}

} // namespace

TEST(ModelBuilder, WideningNarrowMatricesLeavesEveryResultAsItWas)
{
    const auto model = network();
    const auto wide = network();
    EXPECT_EQ(ModelBuilder::widenNarrowMatrices(*wide), 2);
    EXPECT_EQ(ModelBuilder::widenNarrowMatrices(*wide), 0); // once widened, left as it is
    std::size_t wideMatrices = 0;
    for (const auto& node : wide->get_ordered_ops())
        if (const auto c = std::dynamic_pointer_cast<op::Constant>(node);
            c && c->get_element_type() == ov::element::i8 && c->get_shape()[0] % 16 == 8)
            ++wideMatrices;
    EXPECT_EQ(wideMatrices, 2u);
    expectSameResults(model, wide);
}

TEST(ModelBuilder, JoiningTheProductsOfOneInputLeavesEveryResultAsItWas)
{
    // As a model is built, and as one prepared with its matrices widened is brought up to date: the cuts of the
    // widening are seen through, the query and key are joined into a matrix of 2 Mi weights, widened as it is made,
    // and the value, which would make it larger, stays a product of its own.
    for (const bool widenedBefore : {false, true}) {
        SCOPED_TRACE(widenedBefore ? "widened before" : "as built");
        const auto model = projections();
        const auto joined = projections();
        if (widenedBefore) {
            ASSERT_EQ(ModelBuilder::widenNarrowMatrices(*joined), 4);
        }
        EXPECT_EQ(ModelBuilder::joinProjections(*joined), 1);
        EXPECT_EQ(ModelBuilder::widenNarrowMatrices(*joined), widenedBefore ? 0 : 2); // the value's and y's
        EXPECT_EQ(productsOf(*joined, "x"), (std::vector<std::size_t>{2056, 1032}));
        EXPECT_EQ(ModelBuilder::joinProjections(*joined), 0); // once joined, left as it is
        expectSameResults(model, joined);
    }
}

TEST(ModelBuilder, APreparedModelWithNarrowMatricesIsRepairedWholeBesideItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The model's folder is a link to the real one, as a desktop's home has it; a repair cut short left a
    // half-made folder beside. Its files are open for others to read.
    const QString real = dir.filePath(QStringLiteral("real")), folder = dir.filePath(QStringLiteral("Speech"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, folder));
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral(".repairing/stale")));
    const auto encoder = [&](const QString& in) {
        return Paths::join(in, QStringLiteral("encoder.xml")).toStdString();
    };
    ov::save_model(network(), encoder(real), false);
    const QStringList others{QStringLiteral("tokenizer.json"), QStringLiteral("prediction.xml"),
                             QStringLiteral("prediction.bin"), QStringLiteral("joint.xml"),
                             QStringLiteral("joint.bin")};
    for (const QString& name : others)
        ASSERT_TRUE(Files::writeAtomically(Paths::join(real, name), name.toUtf8()));
    const QJsonObject manifest{{QStringLiteral("format"), 3},
                               {QStringLiteral("revision"), QString::fromLatin1(ModelStore::revision)}};
    ASSERT_TRUE(Files::writeAtomically(Paths::join(real, QString::fromLatin1(ModelStore::manifestFile)),
                                       QJsonDocument(manifest).toJson()));
    const QStringList rewritten{QString::fromLatin1(ModelStore::manifestFile), QStringLiteral("encoder.xml"),
                                QStringLiteral("encoder.bin")};
    for (const QString& name : rewritten)
        ASSERT_EQ(::chmod(QFile::encodeName(Paths::join(real, name)).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0755), 0);
    const ModelStore store(folder);
    ASSERT_FALSE(store.ready());
    ASSERT_TRUE(store.repairable());

    const auto repaired = store.repair();
    ASSERT_TRUE(repaired) << repaired.error().message.toStdString();
    EXPECT_TRUE(store.ready());
    // Still of the format a program that does not know of the widening reads: its encoder reads as it did.
    const auto written = Files::read(Paths::join(real, QString::fromLatin1(ModelStore::manifestFile)));
    EXPECT_EQ(QJsonDocument::fromJson(written.value_or(QByteArray())).object().value(QStringLiteral("format")), 3);
    EXPECT_TRUE(QFileInfo(folder).isSymLink());
    EXPECT_FALSE(Files::exists(real + QStringLiteral(".repairing")));
    EXPECT_FALSE(Files::exists(real + QStringLiteral(".old")));
    for (const QString& name : others)
        EXPECT_EQ(Files::read(Paths::join(real, name)).value_or(QByteArray()), name.toUtf8()) << name.toStdString();
    for (const QString& name : rewritten)
        EXPECT_EQ(modeOf(Paths::join(real, name)), 0644) << name.toStdString();
    EXPECT_EQ(modeOf(real), 0755);
    // The encoder's products of one input are joined and its narrow matrices widened, and its results are what
    // they were.
    const auto read = ov::Core().read_model(encoder(real));
    EXPECT_EQ(ModelBuilder::joinProjections(*read), 0);
    EXPECT_EQ(ModelBuilder::widenNarrowMatrices(*read), 0);
    const auto expected = outputs(network(), 81);
    const auto got = outputs(read, 81);
    for (std::size_t n = 0; n < expected.size(); ++n)
        for (std::size_t i = 0; i < expected[n].size(); ++i)
            ASSERT_NEAR(got[n][i], expected[n][i], 1e-4f * (1.0f + std::fabs(expected[n][i]))) << "output " << n;
}
