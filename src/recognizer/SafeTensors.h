#pragma once

#include "base/Result.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolva::recognizer {

/// One tensor of a safetensors file, pointing into the mapped file.
struct TensorView {
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::span<const std::byte> bytes;

    [[nodiscard]] std::int64_t elements() const;
    /// The values as 32-bit floats; empty unless the tensor is stored as F32.
    [[nodiscard]] std::span<const float> floats() const;
};

/// A safetensors file mapped read-only. The header is checked against the file's size, so a
/// truncated or hostile file gives an error, never a read outside the mapping.
class SafeTensors {
public:
    [[nodiscard]] static Result<SafeTensors> open(const QString& path);

    SafeTensors(SafeTensors&&) noexcept;
    SafeTensors& operator=(SafeTensors&&) noexcept;
    ~SafeTensors();

    [[nodiscard]] const TensorView* find(const std::string& name) const;
    [[nodiscard]] std::size_t size() const { return m_tensors.size(); }

private:
    SafeTensors() = default;
    struct Mapping;
    std::unique_ptr<Mapping> m_mapping;
    std::map<std::string, TensorView> m_tensors;
};

} // namespace tolva::recognizer
