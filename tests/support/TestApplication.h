#pragma once

#include <QCoreApplication>

#include <memory>

namespace tolva::test {

/// The Qt application the test binary runs with; the build picks which kind.
[[nodiscard]] std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

} // namespace tolva::test
