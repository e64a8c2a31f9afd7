/*
 * Reads and rewrites the DMA parameters in the driver's parameter file. No values are cached: each
 * read loads the file anew through readValue, converts the text and sets the caller's output only
 * on success. setChannelParameters loads the old file, rebuilds its text in memory with the three
 * DMA keys replaced, and hands the result to one atomic write. The static helpers touch no file.
 */
#include "device/DriverRegistry.h"

#include <algorithm>

#include "app/NumberText.h"
#include "platform/AtomicFile.h"
#include "platform/DriverConfigPath.h"
#include "platform/IniFile.h"

#include <QFile>

namespace ardyn {

namespace {

constexpr const char* kSection = "Parameters";
constexpr const char* kChannelCount = "CHCount";
constexpr const char* kBuffersPerChannel = "BuffersPerCH";
constexpr const char* kBufferSizes = "CHBufferLENs";
// The parameter file is small; anything bigger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::optional<std::int32_t> parseInt(const std::string& value) {
    return parseDecimalInt32(QString::fromLatin1(value).trimmed());
}

} // namespace

TDriverRegistry::TDriverRegistry() : path_(driverConfigPath()) {}

TDriverRegistry::TDriverRegistry(QString path) : path_(std::move(path)) {}

// A file that does not load and an absent key look the same to callers. The value is returned as a
// copy because the document holding it ends with this call.
std::optional<std::string> TDriverRegistry::readValue(const char* key) const {
    const auto doc = IniDocument::load(QFile::encodeName(path_).toStdString(), kMaxFileBytes);
    if (!doc)
        return std::nullopt;
    const std::string* value = doc->find(kSection, key);
    if (!value)
        return std::nullopt;
    return *value;
}

bool TDriverRegistry::getCHCount(std::int32_t& value) const {
    const auto text = readValue(kChannelCount);
    const auto number = text ? parseInt(*text) : std::nullopt;
    if (!number)
        return false;
    value = *number;
    return true;
}

bool TDriverRegistry::getBufsPerChannel(std::int32_t& value) const {
    const auto text = readValue(kBuffersPerChannel);
    const auto number = text ? parseInt(*text) : std::nullopt;
    if (!number)
        return false;
    value = *number;
    return true;
}

std::optional<std::vector<std::int32_t>> TDriverRegistry::parseSizeList(const std::string& value) {
    std::vector<std::int32_t> sizes;
    // Empty parts are kept, so a doubled comma reaches the number parser instead of shifting later
    // sizes down one position.
    const QStringList parts =
        QString::fromLatin1(value).split(QLatin1Char(','), Qt::KeepEmptyParts);
    // A blank value is an empty list; without this test its single empty part would go to the
    // number parser.
    if (QString::fromLatin1(value).trimmed().isEmpty())
        return sizes;
    for (const QString& part : parts) {
        // Reading stops at the table's capacity, so text after the 256th size is not checked
        // either.
        if (static_cast<int>(sizes.size()) == kMaxBufferSizes)
            break;
        // Parsed as 64 bits because sizes go beyond int32_t: 4294967295 is accepted and stored as
        // -1, which setChannelParameters prints as 4294967295 again.
        const auto size = parseDecimalInt64(part.trimmed());
        if (!size || *size < 0 || *size > 0xFFFFFFFFLL)
            return std::nullopt;
        // Sizes are 32-bit words; the driver's table holds them as such.
        sizes.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(*size)));
    }
    return sizes;
}

bool TDriverRegistry::getBuffSize(std::int32_t* buffSize, std::int32_t buffSizeCount) const {
    const auto text = readValue(kBufferSizes);
    if (!text)
        return false;
    const auto sizes = parseSizeList(*text);
    // Checked in full before the copy, so buffSize stays untouched on failure.
    if (!sizes || buffSizeCount < 0 || static_cast<std::size_t>(buffSizeCount) > sizes->size())
        return false;
    for (std::int32_t i = 0; i < buffSizeCount; ++i)
        buffSize[i] = (*sizes)[static_cast<std::size_t>(i)];
    return true;
}

bool TDriverRegistry::setChannelParameters(std::int32_t CHCount, std::int32_t BufsPerChannel,
                                           const std::int32_t* buffSize) {
    // Multiplied in 64 bits so the limit test sees the true product: 64 x 4 = 256 passes, 65 x 4 =
    // 260 does not. The signs need their own test, since -2 x -4 would pass as 8.
    const std::int64_t count = static_cast<std::int64_t>(CHCount) * BufsPerChannel;
    if (CHCount < 0 || BufsPerChannel < 0 || count > kMaxBufferSizes)
        return false;

    // Keep whatever else the file holds, section by section, and put our
    // three keys at the end of our section.
    const auto isOurKey = [](const std::string& key) {
        return iniNameEquals(key, kChannelCount) || iniNameEquals(key, kBuffersPerChannel) ||
               iniNameEquals(key, kBufferSizes);
    };
    std::vector<std::pair<std::string, QByteArray>> sections; // name, its lines
    // Sections of the same name are merged under the first spelling met. The returned reference
    // holds only until a new name is added, because emplace_back may move the elements.
    const auto linesOf = [&](const std::string& name) -> QByteArray& {
        for (auto& s : sections) {
            if (iniNameEquals(s.first, name))
                return s.second;
        }
        sections.emplace_back(name, QByteArray());
        return sections.back().second;
    };
    if (const auto old = IniDocument::load(QFile::encodeName(path_).toStdString(), kMaxFileBytes)) {
        for (const auto& e : old->entries()) {
            if (iniNameEquals(e.section, kSection) && isOurKey(e.key))
                continue;
            linesOf(e.section) +=
                QByteArray::fromStdString(e.key) + '=' + QByteArray::fromStdString(e.value) + '\n';
        }
    }
    // Taken after the old entries are copied, so no later linesOf call can invalidate it.
    QByteArray& own = linesOf(kSection);
    own += QByteArray(kChannelCount) + '=' + QByteArray::number(CHCount) + '\n';
    own += QByteArray(kBuffersPerChannel) + '=' + QByteArray::number(BufsPerChannel) + '\n';
    own += QByteArray(kBufferSizes) + '=';
    for (std::int64_t i = 0; i < count; ++i) {
        if (i)
            own += ',';
        own += QByteArray::number(static_cast<std::uint32_t>(buffSize[i]));
    }
    own += '\n';

    QByteArray out;
    for (const auto& [name, lines] : sections) {
        if (!name.empty() || !lines.isEmpty())
            out += (name.empty() ? QByteArray() : '[' + QByteArray::fromStdString(name) + "]\n");
        out += lines;
    }
    return writeFileAtomically(path_, out);
}

std::int64_t TDriverRegistry::describedBuffers(std::int32_t chCount, std::int32_t bufsPerChannel, std::int64_t limit) {
    // Both factors fit 32 bits, so their product fits 64.
    const std::int64_t n = static_cast<std::int64_t>(chCount) * bufsPerChannel;
    // With limit 256, 16 x 4 gives 64 and 100 x 4 gives -1.
    return n >= 0 && n <= limit ? n : -1;
}

// 4 gives 8, 200 gives 400 cut to 256, and -1 gives 0.
std::int32_t TDriverRegistry::buffersToCheck(std::int32_t bufsPerChannel) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(2 * static_cast<std::int64_t>(bufsPerChannel), 0, kMaxBufferSizes));
}

} // namespace ardyn
