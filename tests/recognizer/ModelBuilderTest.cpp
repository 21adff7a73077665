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

#include <cmath>
#include <random>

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

/// Five outputs: matrices of 16 and 48 rows (widened), 20 rows (no multiple of 16), 4 Mi weights (large), and
/// one that is not transposed; the first two in a row, so that a widened product feeds another.
std::shared_ptr<ov::Model> network()
{
    std::mt19937 random(7);
    auto x = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{-1, 32});
    auto y = std::make_shared<op::Parameter>(ov::element::f32, ov::PartialShape{-1, 1024});
    x->output(0).set_names({"x"});
    y->output(0).set_names({"y"});
    auto narrow = product(x, 16, 32, random);
    auto fed = product(narrow, 48, 16, random);
    auto odd = product(x, 20, 32, random);
    auto large = product(y, 4096, 1024, random);
    auto plain = product(x, 16, 32, random, false);
    ov::ResultVector results;
    int n = 0;
    for (const auto& out : {narrow, fed, odd, large, plain}) {
        auto r = std::make_shared<op::Result>(out);
        r->input_value(0).set_names({"out" + std::to_string(n++)});
        results.push_back(r);
    }
    return std::make_shared<ov::Model>(results, ov::ParameterVector{x, y}, "test");
}

std::vector<std::vector<float>> outputs(const std::shared_ptr<ov::Model>& model, std::size_t rows)
{
    ov::Core core;
    auto request = core.compile_model(model, "CPU", ov::inference_num_threads(1)).create_infer_request();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto& [name, columns] : {std::pair<std::string, std::size_t>{"x", 32}, {"y", 1024}}) {
        ov::Tensor t(ov::element::f32, {rows, columns});
        for (std::size_t i = 0; i < t.get_size(); ++i)
            t.data<float>()[i] = value(random);
        request.set_tensor(name, t);
    }
    request.infer();
    std::vector<std::vector<float>> out;
    for (int n = 0; n < 5; ++n) {
        const auto t = request.get_tensor("out" + std::to_string(n));
        out.emplace_back(t.data<const float>(), t.data<const float>() + t.get_size());
    }
    return out;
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
    // Short and long readings, on either side of where the runtime would change its layout.
    for (const std::size_t rows : {1u, 5u, 80u, 81u, 120u}) {
        const auto expected = outputs(model, rows);
        const auto got = outputs(wide, rows);
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(got[n].size(), expected[n].size()) << "output " << n << ", " << rows << " rows";
            for (std::size_t i = 0; i < expected[n].size(); ++i)
                ASSERT_NEAR(got[n][i], expected[n][i], 1e-4f * (1.0f + std::fabs(expected[n][i])))
                    << "output " << n << ", " << rows << " rows, value " << i;
        }
    }
}

TEST(ModelBuilder, APreparedModelWithNarrowMatricesIsRepairedWholeBesideItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The model's folder is a link to the real one, as a desktop's home has it; a repair cut short left a
    // half-made folder beside.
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
    // The encoder's narrow matrices are widened, and its results are what they were.
    const auto read = ov::Core().read_model(encoder(real));
    EXPECT_EQ(ModelBuilder::widenNarrowMatrices(*read), 0);
    const auto expected = outputs(network(), 81);
    const auto got = outputs(read, 81);
    for (std::size_t n = 0; n < expected.size(); ++n)
        for (std::size_t i = 0; i < expected[n].size(); ++i)
            ASSERT_NEAR(got[n][i], expected[n][i], 1e-4f * (1.0f + std::fabs(expected[n][i]))) << "output " << n;
}
