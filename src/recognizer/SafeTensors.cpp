/*
 * Maps a tensor file into memory and hands out typed views of the bytes inside it, copying no
 * tensor data. The file is read as an 8-byte header length, a JSON header of that length, then the
 * data that the header's offsets count from. Opening checks every entry against the file's size
 * before storing its view, and one bad entry fails the whole open. The views borrow from the
 * mapping, which the opened object owns, so neither they nor spans taken from them may outlive it.
 */
#include "SafeTensors.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::recognizer {

struct SafeTensors::Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping()
    {
        // A failed mmap leaves MAP_FAILED here, not null, and that must not reach munmap.
        if (address != MAP_FAILED)
            munmap(address, length);
    }
};

std::int64_t TensorView::elements() const
{
    // Starting at 1 makes an empty shape a scalar with one element; a zero dimension makes the
    // count 0.
    std::int64_t n = 1;
    for (auto d : shape)
        n *= d;
    return n;
}

std::span<const float> TensorView::floats() const
{
    if (dtype != "F32")
        return {};
    return {reinterpret_cast<const float*>(bytes.data()), bytes.size() / sizeof(float)};
}

// Defaulted here rather than in the header, because destroying the unique_ptr needs the complete
// Mapping type.
SafeTensors::SafeTensors(SafeTensors&&) noexcept = default;
SafeTensors& SafeTensors::operator=(SafeTensors&&) noexcept = default;
SafeTensors::~SafeTensors() = default;

static std::size_t dtypeSize(const std::string& dtype)
{
    if (dtype == "F32" || dtype == "I32")
        return 4;
    if (dtype == "F16" || dtype == "BF16" || dtype == "I16")
        return 2;
    if (dtype == "I64" || dtype == "F64")
        return 8;
    if (dtype == "I8" || dtype == "U8" || dtype == "BOOL")
        return 1;
    // Zero marks a type not listed above, which open() rejects.
    return 0;
}

Result<SafeTensors> SafeTensors::open(const QString& path)
{
    auto fail = [&](const QString& why) -> Result<SafeTensors> {
        return failure(Error::plain(path + QStringLiteral(": ") + why));
    };
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(Error::system(errno, QStringLiteral("could not open ") + path));
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 8) {
        ::close(fd);
        return fail(QStringLiteral("too short to be a tensor file"));
    }
    // Owned before mmap is called, so every early return below unmaps the file. The mapping itself
    // stays valid after the descriptor is closed.
    auto mapping = std::make_unique<Mapping>();
    mapping->length = static_cast<std::size_t>(st.st_size);
    mapping->address = mmap(nullptr, mapping->length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapping->address == MAP_FAILED)
        return fail(QStringLiteral("cannot be mapped"));

    const auto* base = static_cast<const std::byte*>(mapping->address);
    std::uint64_t headerSize = 0;
    std::memcpy(&headerSize, base, 8); // little-endian on every machine we build for
    // The size check above guarantees at least 8 bytes, so the subtraction cannot wrap. Headers
    // over 64 MiB are refused too.
    if (headerSize > mapping->length - 8 || headerSize > (64u << 20))
        return fail(QStringLiteral("header runs past the end of the file"));
    const auto header = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(base + 8), static_cast<qsizetype>(headerSize)));
    if (!header.isObject())
        return fail(QStringLiteral("header is not a JSON object"));

    const std::size_t dataStart = 8 + headerSize;
    const std::size_t dataLength = mapping->length - dataStart;
    SafeTensors file;
    const auto object = header.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("__metadata__"))
            continue;
        const auto entry = it.value().toObject();
        TensorView view;
        view.dtype = entry.value(QLatin1String("dtype")).toString().toStdString();
        std::int64_t elements = 1;
        for (const auto& d : entry.value(QLatin1String("shape")).toArray()) {
            // A dimension that is not an integer becomes -1 and fails the range check.
            const auto dim = d.toInteger(-1);
            if (dim < 0 || dim > (std::int64_t(1) << 40))
                return fail(QStringLiteral("bad shape of ") + it.key());
            view.shape.push_back(dim);
            // No tensor holds more elements than the file has bytes; the bound keeps the count and its size in
            // bytes from overflowing.
            if (__builtin_mul_overflow(elements, dim, &elements) || elements > std::int64_t(dataLength))
                return fail(QStringLiteral("bad shape of ") + it.key());
        }
        const auto offsets = entry.value(QLatin1String("data_offsets")).toArray();
        if (offsets.size() != 2)
            return fail(QStringLiteral("bad offsets of ") + it.key());
        const auto begin = offsets[0].toInteger(-1);
        const auto end = offsets[1].toInteger(-1);
        const auto width = dtypeSize(view.dtype);
        // The extent must match type and shape exactly: F32 with shape [2, 3] has 6 elements of 4
        // bytes, so offsets [0, 24] pass and [0, 20] fail.
        if (begin < 0 || end < begin || static_cast<std::size_t>(end) > dataLength || width == 0 ||
            static_cast<std::size_t>(end - begin) != static_cast<std::size_t>(elements) * width)
            return fail(QStringLiteral("bad extent of ") + it.key());
        // Offsets count from the end of the header: with a 100-byte header, offset 0 is byte 108
        // of the file.
        view.bytes = {base + dataStart + begin, static_cast<std::size_t>(end - begin)};
        file.m_tensors.emplace(it.key().toStdString(), std::move(view));
    }
    // Moving the pointer leaves the mapped address unchanged, so the views stored above stay
    // valid.
    file.m_mapping = std::move(mapping);
    return file;
}

const TensorView* SafeTensors::find(const std::string& name) const
{
    // The result points into the map's own entry, or is null for an unknown name.
    auto it = m_tensors.find(name);
    return it == m_tensors.end() ? nullptr : &it->second;
}

} // namespace tolva::recognizer
