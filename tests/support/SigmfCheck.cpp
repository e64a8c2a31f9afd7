/*
 * Checks SigMF metadata in two layers and returns the problems as readable text, an empty list
 * meaning none were found. The document check parses the JSON and runs each object through a table
 * of key rules held by a shared Checker, then compares neighbouring entries for order. Extensions
 * are read before the key tables run, because they widen the set of namespaces that the tables
 * accept. The recording check runs the document check first and stops at its problems, since its
 * arithmetic on sample sizes relies on a valid datatype and channel count; only then does it open
 * the data.
 */
#include "support/SigmfCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <functional>
#include <map>

namespace ardyn::test {

namespace {

// This is 2^64 - 1, which no double holds exactly: the nearest is 2^64, and that is what the range
// checks compare with.
constexpr double kMaxIndex = 18446744073709551615.0;

// The state of one document's check: the problems so far, and the namespaces its keys may use. It
// starts with core alone and grows as extensions are accepted.
struct Checker {
    QStringList problems;
    QSet<QString> namespaces{QStringLiteral("core")};

    // Problems past the twelfth are dropped, so the size of the list is no total; an empty list
    // still means that nothing was reported.
    void say(const QString& where, const QString& what) {
        // The first few tell enough.
        if (problems.size() < 12)
            problems.append(where + QStringLiteral(": ") + what);
    }

    // Judged by value, not by spelling: 5.0 counts as an integer, 5.5 does not. Text, null and a
    // missing value fail at isDouble().
    bool isInteger(const QJsonValue& v, double lo, double hi) {
        return v.isDouble() && std::floor(v.toDouble()) == v.toDouble() && v.toDouble() >= lo && v.toDouble() <= hi;
    }
    bool isNumber(const QJsonValue& v, double lo, double hi) {
        return v.isDouble() && v.toDouble() >= lo && v.toDouble() <= hi;
    }

    // Each known key of an object against its rule; a key without a
    // namespace, or of one not declared, is refused.
    struct Rule {
        const char* key;
        std::function<bool(const QJsonValue&)> valid;
        // Completes the sentence "<key> must be ...", as in "core:version must be X.Y.Z".
        const char* what;
    };
    // Required keys are tested for presence only; their values are judged by the rules, like those
    // of optional keys. A key in a declared namespace but without a rule passes, so extension keys
    // are accepted with whatever they hold.
    void object(const QString& where, const QJsonObject& o, const std::vector<Rule>& rules,
                const QStringList& required) {
        for (const QString& key : required)
            if (!o.contains(key))
                say(where, key + QStringLiteral(" is missing"));
        for (auto it = o.begin(); it != o.end(); ++it) {
            const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
            // -1 means no colon and 0 an empty prefix; both count as no namespace.
            if (colon <= 0)
                say(where, it.key() + QStringLiteral(" has no namespace"));
            else if (!namespaces.contains(it.key().left(colon)))
                say(where, it.key() + QStringLiteral(" is of an undeclared extension"));
            for (const Rule& r : rules)
                if (it.key() == QLatin1String(r.key) && !r.valid(it.value()))
                    say(where, it.key() + QStringLiteral(" must be ") + QLatin1String(r.what));
        }
    }

};

// The cache is keyed by the pointer, not by the text behind it, so pass string literals only: a
// reused buffer would find the expression compiled for its earlier content. Being per thread, the
// cache needs no lock. A value that is not a string never matches.
bool matches(const QJsonValue& v, const char* pattern) {
    // Compiled once each: a long recording's sidecar has many values to check.
    thread_local std::map<const char*, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.emplace(pattern, QRegularExpression(QLatin1String(pattern))).first;
    return v.isString() && it->second.match(v.toString()).hasMatch();
}

} // namespace

QStringList sigmfDocumentProblems(const QByteArray& meta) {
    Checker c;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(meta, &error);
    // Without a parsed object there is nothing to check further, so this and the next test return
    // their one problem directly. Empty input ends here too.
    if (error.error != QJsonParseError::NoError)
        return {QStringLiteral("not JSON: ") + error.errorString()};
    if (!doc.isObject())
        return {QStringLiteral("not an object")};
    const QJsonObject top = doc.object();
    for (const char* key : {"global", "captures", "annotations"})
        if (!top.contains(QLatin1String(key)))
            c.say(QStringLiteral("document"), QLatin1String(key) + QStringLiteral(" is missing"));
    for (auto it = top.begin(); it != top.end(); ++it)
        if (it.key() != QLatin1String("global") && it.key() != QLatin1String("captures") &&
            it.key() != QLatin1String("annotations"))
            c.say(QStringLiteral("document"), it.key() + QStringLiteral(" is not a SigMF object"));
    if (!top.value(QStringLiteral("global")).isObject() || !top.value(QStringLiteral("captures")).isArray() ||
        !top.value(QStringLiteral("annotations")).isArray()) {
        c.say(QStringLiteral("document"), QStringLiteral("global must be an object, captures and annotations arrays"));
        return c.problems;
    }
    const QJsonObject global = top.value(QStringLiteral("global")).toObject();

    // The extensions first: they declare the namespaces the keys may have.
    const QJsonValue extensions = global.value(QStringLiteral("core:extensions"));
    if (!extensions.isUndefined() && !extensions.isArray())
        c.say(QStringLiteral("global"), QStringLiteral("core:extensions must be an array"));
    for (const QJsonValue& e : extensions.toArray()) {
        const QJsonObject x = e.toObject();
        // Only a well-formed entry declares its namespace. After a malformed one, the keys that
        // use its prefix are reported as undeclared too.
        if (!e.isObject() || x.size() != 3 || !x.value(QStringLiteral("name")).isString() ||
            !x.value(QStringLiteral("version")).isString() || !x.value(QStringLiteral("optional")).isBool())
            c.say(QStringLiteral("global"), QStringLiteral("an extension must hold exactly name, version and optional"));
        else
            c.namespaces.insert(x.value(QStringLiteral("name")).toString());
    }
    const auto string = [](const QJsonValue& v) { return v.isString(); };
    // The rules run only for keys that are present; just datatype and version must be there.
    // "cf32_le" passes the datatype pattern, "cf16_le" does not. The version pattern has no end
    // anchor, so "1.2.0" passes, and so does the same with a suffix, while "1.2" fails.
    c.object(QStringLiteral("global"), global,
             {{"core:datatype",
               [](const QJsonValue& v) { return matches(v, "^(c|r)(f32|f64|i32|i16|u32|u16|i8|u8)(_le|_be)?$"); },
               "a SigMF datatype"},
              {"core:version", [](const QJsonValue& v) { return matches(v, "^\\d+\\.\\d+\\.\\d"); }, "X.Y.Z"},
              {"core:sample_rate", [&](const QJsonValue& v) { return c.isNumber(v, 1, 1e12); }, "a rate of 1 to 1e12"},
              {"core:num_channels", [&](const QJsonValue& v) { return c.isInteger(v, 1, 1000); }, "1 to 1000"},
              {"core:sha512", [](const QJsonValue& v) { return matches(v, "^[0-9a-fA-F]{128}$"); }, "128 hex digits"},
              {"core:dataset", [](const QJsonValue& v) { return matches(v, "^[^/\\\\:*?\"<>|]+$"); },
               "a file name without a folder"},
              {"core:offset", [&](const QJsonValue& v) { return c.isInteger(v, 0, kMaxIndex); }, "an index"},
              {"core:trailing_bytes", [&](const QJsonValue& v) { return c.isInteger(v, 0, kMaxIndex); }, "a count"},
              {"core:metadata_only", [](const QJsonValue& v) { return v.isBool(); }, "true or false"},
              {"core:description", string, "text"},
              {"core:hw", string, "text"},
              {"core:recorder", string, "text"},
              {"core:author", string, "text"},
              {"core:license", string, "text"}},
             {QStringLiteral("core:datatype"), QStringLiteral("core:version")});

    const QJsonArray captures = top.value(QStringLiteral("captures")).toArray();
    // Below every valid index, so a first segment at sample 0 passes the strict comparison.
    double previous = -1;
    for (qsizetype i = 0; i < captures.size(); ++i) {
        const QString where = QStringLiteral("captures[%1]").arg(i);
        if (!captures.at(i).isObject()) {
            c.say(where, QStringLiteral("not an object"));
            // Leaves previous as it was, so the next segment is compared with the last one that
            // was an object.
            continue;
        }
        const QJsonObject s = captures.at(i).toObject();
        c.object(where, s,
                 {{"core:sample_start", [&](const QJsonValue& v) { return c.isInteger(v, 0, kMaxIndex); }, "an index"},
                  {"core:global_index", [&](const QJsonValue& v) { return c.isInteger(v, 0, kMaxIndex); }, "an index"},
                  {"core:header_bytes", [&](const QJsonValue& v) { return c.isInteger(v, 0, kMaxIndex); }, "a count"},
                  {"core:frequency", [&](const QJsonValue& v) { return c.isNumber(v, -1e12, 1e12); }, "a frequency"},
                  {"core:datetime",
                   [](const QJsonValue& v) { return matches(v, "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?Z$"); },
                   "an RFC 3339 time in UTC"}},
                 {QStringLiteral("core:sample_start")});
        // A missing or non-numeric start reads as -1 and so fails the order test too.
        const double start = s.value(QStringLiteral("core:sample_start")).toDouble(-1);
        if (start <= previous)
            c.say(where, QStringLiteral("does not start after the segment before it"));
        // Moves on even after a problem, so each segment is compared with its neighbour: starts of
        // 0, 50, 20, 30 give one order problem, at 20.
        previous = start;
    }

    const QJsonArray annotations = top.value(QStringLiteral("annotations")).toArray();
    previous = -1;
    for (qsizetype i = 0; i < annotations.size(); ++i) {
        const QString where = QStringLiteral("annotations[%1]").arg(i);
        if (!annotations.at(i).isObject()) {
            c.say(where, QStringLiteral("not an object"));
            continue;
        }
        const QJsonObject a = annotations.at(i).toObject();
        c.object(where, a,
                 {{"core:sample_start", [&](const QJsonValue& v) { return c.isInteger(v, 0, kMaxIndex); }, "an index"},
                  {"core:sample_count", [&](const QJsonValue& v) { return c.isInteger(v, 0, kMaxIndex); }, "a count"},
                  {"core:freq_lower_edge", [&](const QJsonValue& v) { return c.isNumber(v, -1e12, 1e12); }, "a frequency"},
                  {"core:freq_upper_edge", [&](const QJsonValue& v) { return c.isNumber(v, -1e12, 1e12); }, "a frequency"},
                  {"core:label", string, "text"},
                  {"core:comment", string, "text"},
                  {"core:generator", string, "text"},
                  {"core:uuid", string, "text"}},
                 {QStringLiteral("core:sample_start")});
        const double start = a.value(QStringLiteral("core:sample_start")).toDouble(-1);
        // Unlike capture segments, annotations may share a start: 10, 10, 20 is in order.
        if (start < previous)
            c.say(where, QStringLiteral("starts before the annotation before it"));
        previous = start;
        const bool lower = a.contains(QStringLiteral("core:freq_lower_edge"));
        // Differing answers mean that exactly one edge is present. With both, the negated
        // comparison refuses equal edges as well as swapped ones.
        if (lower != a.contains(QStringLiteral("core:freq_upper_edge")))
            c.say(where, QStringLiteral("has one frequency edge"));
        else if (lower && !(a.value(QStringLiteral("core:freq_lower_edge")).toDouble() <
                            a.value(QStringLiteral("core:freq_upper_edge")).toDouble()))
            c.say(where, QStringLiteral("has its lower edge not below its upper one"));
    }
    // A value written as a negative zero (the JSON reader here drops its
    // sign; others keep it).
    static const QRegularExpression negativeZero(QStringLiteral(":\\s*-0(\\.0*)?\\s*[,}\\]]"));
    // Searches the raw text: "-0" and "-0.00" after a colon match, "-0.5" does not, as a comma or
    // closing bracket must follow the zeros. The position reported is that of the colon, in the
    // decoded text, for the first match only.
    const QRegularExpressionMatch zero = negativeZero.match(QString::fromUtf8(meta));
    if (zero.hasMatch())
        c.say(QStringLiteral("document"), QStringLiteral("a negative zero at character %1").arg(zero.capturedStart()));
    return c.problems;
}

QStringList sigmfRecordingProblems(const QString& metaFile) {
    QFile file(metaFile);
    if (!metaFile.endsWith(QLatin1String(".sigmf-meta")) || !file.open(QIODevice::ReadOnly))
        return {metaFile + QStringLiteral(": no .sigmf-meta file")};
    const QByteArray meta = file.readAll();
    QStringList problems = sigmfDocumentProblems(meta);
    // What follows counts on a valid document: the datatype gives at least 8 bits and the channel
    // count is 1 or more, so sampleBytes cannot be zero in the divisions below.
    if (!problems.isEmpty())
        return problems;
    const QJsonObject top = QJsonDocument::fromJson(meta).object();
    const QJsonObject global = top.value(QStringLiteral("global")).toObject();
    // The data as a reader finds it.
    const QString dataset = global.value(QStringLiteral("core:dataset")).toString();
    // sizeof counts the literal's closing zero, hence the + 1: 12 - 1 = 11 characters are cut, and
    // "a.sigmf-meta" becomes "a.sigmf-data". A named dataset is looked up in the sidecar's own
    // folder.
    const QString data = dataset.isEmpty()
                             ? metaFile.left(metaFile.size() - qsizetype(sizeof ".sigmf-meta") + 1) + QStringLiteral(".sigmf-data")
                             : QFileInfo(metaFile).dir().filePath(dataset);
    QFile dataFile(data);
    if (!dataFile.open(QIODevice::ReadOnly))
        return {data + QStringLiteral(": the data is not where the sidecar says")};
    const QByteArray bytes = dataFile.readAll();
    const QString type = global.value(QStringLiteral("core:datatype")).toString();
    static const QRegularExpression parts(QStringLiteral("^(c|r)[fiu](8|16|32|64)"));
    const QRegularExpressionMatch m = parts.match(type);
    // Complex samples hold two values. For cf32_le with one channel: 2 * 32 / 8 * 1 = 8 bytes; for
    // ri16_le with two: 1 * 16 / 8 * 2 = 4. Multiplying before dividing by 8 keeps it in whole
    // numbers.
    const qint64 sampleBytes = (m.captured(1) == QLatin1String("c") ? 2 : 1) * m.captured(2).toInt() / 8 *
                               global.value(QStringLiteral("core:num_channels")).toInt(1);
    if (bytes.size() % sampleBytes != 0)
        problems.append(QStringLiteral("the data is no whole number of samples"));
    // Rounds down, so a partial sample at the end, reported above, does not count as room for
    // segments or annotations.
    const qint64 samples = bytes.size() / sampleBytes;
    for (const QJsonValue& s : top.value(QStringLiteral("captures")).toArray())
        if (s.toObject().value(QStringLiteral("core:sample_start")).toInteger() > samples)
            problems.append(QStringLiteral("a capture segment starts past the data"));
    for (const QJsonValue& v : top.value(QStringLiteral("annotations")).toArray()) {
        const QJsonObject a = v.toObject();
        // An end exactly at the data's end is allowed: of 512 samples, 500 + 12 passes and 500 +
        // 13 does not. A missing count adds 0.
        if (a.value(QStringLiteral("core:sample_start")).toInteger() + a.value(QStringLiteral("core:sample_count")).toInteger() >
            samples)
            problems.append(QStringLiteral("an annotation ends past the data"));
    }
    if (global.contains(QStringLiteral("core:sha512")) &&
        global.value(QStringLiteral("core:sha512")).toString() !=
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex()))
        problems.append(QStringLiteral("core:sha512 is not the data's"));
    return problems;
}

} // namespace ardyn::test
