/*
 * Keeps configuration values as nested elements of an XML document, and can also read them from an
 * INI file when INIMode is set. Config names the file; BeginRead or BeginWrite then loads it into
 * doc_ or ini_, and EndRead or EndWrite closes it again. In between, the Read methods fetch text
 * through lookup or iniValue and convert it, falling back on the caller's default, while the Write
 * methods pass their text to store. Changes stay in memory until EndWrite serialises the tree and
 * replaces the file. File trouble is thrown as TConfigError; a failed access to the XML tree just
 * sets Err.
 */
#include "config/ConfigXML.h"

#include <algorithm>
#include <cctype>

#include "app/NumberText.h"
#include "config/Cp1251.h"
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace ardyn {

namespace {

// The pointer lives no longer than the array it points into: a temporary may be passed within one
// call expression, but the result must not be kept.
const xmlChar* x(const QByteArray& utf8) {
    return reinterpret_cast<const xmlChar*>(utf8.constData());
}

// libxml2 would print parse errors on standard error; the caller reports them.
void quietErrors(void*, const char*, ...) {}
// Takes a const error, which not every libxml2 release has in its handler type; hence the cast
// where it is installed.
void quietStructured(void*, const xmlError*) {}
// libxml2 keeps these handlers per thread, so they are set before each parse and not once at
// start-up. They stay installed afterwards.
void silenceLibxml() {
    xmlSetGenericErrorFunc(nullptr, quietErrors);
    xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(quietStructured));
}

// Parser options for documents from outside: no network, no DTD loading, no
// entity substitution, whitespace-only text dropped so that saving indents.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

// Parses bytes into a document, refusing DTDs; nullptr with a reason otherwise.
xmlDocPtr parseDocument(const QByteArray& bytes, QString& error) {
    // Both handlers discard their message, but the parser context still records its last error,
    // which is where the reason below comes from.
    silenceLibxml();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error = QStringLiteral("out of memory");
        return nullptr;
    }
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.constData(), static_cast<int>(bytes.size()),
                                      nullptr, nullptr, kParseOptions);
    if (!doc) {
        // The error record belongs to the context, so its text is copied into a QString before the
        // context is freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        error = e && e->message ? QStringLiteral("line %1: %2")
                                      .arg(e->line)
                                      .arg(QString::fromUtf8(e->message).trimmed())
                                : QStringLiteral("not an XML document");
    } else if (doc->intSubset || doc->extSubset) {
        // A tree already exists here, so it has to be freed as well as refused; the caller gets
        // either a document it owns or nullptr with a reason.
        error = QStringLiteral("document type declarations are not accepted");
        xmlFreeDoc(doc);
        doc = nullptr;
    } else if (!xmlDocGetRootElement(doc)) {
        error = QStringLiteral("the document has no root element");
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// Only a regular file (or a link to one) is a configuration: a FIFO would
// block its reader until a writer came, and a device such as /dev/zero
// never ends (and a save would put a file in place of the device). A name
// holding a NUL names another file than the one asked. Each throws
// TConfigError; a missing file is left to the caller.
void refuseIfNotRegular(const QString& path) {
    if (path.contains(QChar(0)))
        throw TConfigError(QStringLiteral("%1: a file name holds no NUL character").arg(path));
    // stat follows links, so the target decides. A stat that fails, as for a missing file, passes
    // without a throw; a directory is refused like a device.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw TConfigError(QStringLiteral("%1: not a regular file (a FIFO, a device or a socket)").arg(path));
}

// The file's bytes; a file that cannot be opened throws TConfigError, and so
// does one above the size limit, after setting *tooLarge when given.
QByteArray readLimited(const QString& path, bool* tooLarge = nullptr) {
    refuseIfNotRegular(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TConfigError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    // The flag is raised before the throw because it lets BeginWrite tell a file that is too
    // large, which it sets aside, from one that could not be opened, which it must leave alone.
    const auto refuseSize = [&] {
        if (tooLarge)
            *tooLarge = true;
        throw TConfigError(QStringLiteral("%1: the file is larger than %2 bytes")
                               .arg(path)
                               .arg(TConfigXML::kMaxFileBytes));
    };
    if (f.size() > TConfigXML::kMaxFileBytes)
        refuseSize();
    // The size is checked above; read what is there (a buffer of the limit
    // would be allocated in full for every document).
    QByteArray bytes = f.readAll();
    // Checked again on what was really read: the file may have grown since the first check, or
    // have reported a size smaller than its content.
    if (bytes.size() > TConfigXML::kMaxFileBytes)
        refuseSize();
    return bytes;
}

// Copies a damaged file to "<file>.damaged-<time>" (with "-2", "-3" ... when
// that name is taken) before the new document replaces it; the copy's name,
// or empty with the reason.
QString keepDamagedFile(const QString& path, QString& error) {
    // A file a.xml damaged on 31 January 2024 at noon becomes a.xml.damaged-20240131-120000; if
    // that exists, -2 is added, then -3 and so on.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString kept = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    QFile file(path);
    // QFile::copy does not overwrite, so a name taken since the loop ended makes this fail and no
    // earlier copy is lost.
    if (!file.copy(kept)) {
        error = QStringLiteral("the damaged file cannot be kept as %1: %2").arg(kept, file.errorString());
        return {};
    }
    return kept;
}

// First element child of parent with the given name.
xmlNodePtr childElement(xmlNodePtr parent, const QByteArray& name) {
    // A null parent gives nullptr, so callers may pass on a missing root unchecked. Names are
    // compared with case, and among duplicates the first in document order wins.
    for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, x(name)) == 0)
            return n;
    }
    return nullptr;
}

// The text of an element: its own text and CDATA children only.
QString elementText(xmlNodePtr element) {
    // The pieces are joined as bytes and decoded once. Text inside child elements is left out:
    // <a>1<b>2</b>3</a> gives "13" for a.
    QByteArray text;
    for (xmlNodePtr n = element->children; n; n = n->next) {
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content)
            text += reinterpret_cast<const char*>(n->content);
    }
    return QString::fromUtf8(text);
}

// Accepts an ASCII subset of XML names: a letter or underscore first, then also digits, hyphens
// and dots. "a1" passes; "1a", an empty name and anything with a colon, a blank or a non-ASCII
// letter do not.
bool isXmlName(const QByteArray& name) {
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

} // namespace

TConfigXML::TConfigXML() = default;

TConfigXML::~TConfigXML() {
    freeDocument();
}

// Resetting the pointer makes a second call harmless, which matters as several methods and the
// destructor call this without knowing whether a document is open.
void TConfigXML::freeDocument() {
    if (doc_)
        xmlFreeDoc(doc_);
    doc_ = nullptr;
}

// Does not touch the file. Whatever was open is dropped unsaved, so values stored since BeginWrite
// are lost unless EndWrite came first.
void TConfigXML::Config(const QString& FilePath, const QString& RootElement, bool INIFileMode) {
    CfgFilePath = FilePath;
    XMLRootName = RootElement;
    INIMode = INIFileMode;
    freeDocument();
    ini_.reset();
    IsOpen = false;
    Err = 0;
}

void TConfigXML::loadFile(bool* notADocument) {
    // notADocument may be null. It is set when the file is too large or does not parse, and stays
    // untouched when the file cannot be opened or is not a regular file.
    const QByteArray bytes = readLimited(CfgFilePath, notADocument);
    QString error;
    xmlDocPtr doc = parseDocument(bytes, error);
    if (!doc) {
        if (notADocument)
            *notADocument = true;
        throw TConfigError(QStringLiteral("%1: %2").arg(CfgFilePath, error));
    }
    // The former document is given up only now, after the new one has parsed; a throw above leaves
    // doc_ as it was.
    freeDocument();
    doc_ = doc;
    IsOpen = true;
}

// An existing file is loaded first, so that elements this session does not store survive the save.
// A missing or damaged file starts an empty document with just a root element.
void TConfigXML::BeginWrite() {
    IsOpen = false;
    damagedFile_.clear();
    KeptDamagedAs.clear();
    refuseIfNotRegular(CfgFilePath);
    if (QFileInfo::exists(CfgFilePath)) {
        bool damaged = false;
        try {
            loadFile(&damaged);
            return;
        } catch (const TConfigError&) {
            // A file that could not be read may be perfectly good, so the error goes on to the
            // caller instead of letting EndWrite replace it.
            if (!damaged)
                throw;
        }
        // Not a document: nothing of it can be merged. It is kept aside at
        // EndWrite and a complete new document is written in its place.
        damagedFile_ = CfgFilePath;
    }
    freeDocument();
    doc_ = xmlNewDoc(BAD_CAST "1.0");
    const QByteArray root = XMLRootName.toUtf8();
    xmlNodePtr rootNode =
        xmlNewDocNode(doc_, nullptr, x(isXmlName(root) ? root : QByteArray("ARDYN")), nullptr);
    xmlDocSetRootElement(doc_, rootNode);
    IsOpen = true;
}

QByteArray TConfigXML::documentBytes() const {
    if (!doc_)
        return {};
    xmlChar* mem = nullptr;
    int size = 0;
    // The tree holds UTF-8 and is converted here; characters windows-1251 lacks are written as
    // numeric references. If libxml2 yields no buffer, mem stays null and the result is empty,
    // which EndWrite reports.
    xmlDocDumpFormatMemoryEnc(doc_, &mem, &size, "windows-1251", 1);
    QByteArray bytes(reinterpret_cast<const char*>(mem), size);
    xmlFree(mem);
    return bytes;
}

// The session is closed before anything can throw, so after a failed save the values are gone and
// a new BeginWrite is needed.
void TConfigXML::EndWrite() {
    const QByteArray bytes = documentBytes();
    IsOpen = false;
    freeDocument();
    QString error;
    if (bytes.isEmpty())
        throw TConfigError(QStringLiteral("%1: nothing to save").arg(CfgFilePath));
    if (!damagedFile_.isEmpty()) {
        // The copy must succeed before the write below, since that write replaces the one
        // remaining original. When it fails, the damaged file stays where it is.
        const QString kept = keepDamagedFile(damagedFile_, error);
        damagedFile_.clear();
        if (kept.isEmpty())
            throw TConfigError(QStringLiteral("%1: %2").arg(CfgFilePath, error));
        KeptDamagedAs = kept;
    }
    if (!writeFileAtomically(CfgFilePath, bytes, &error))
        throw TConfigError(QStringLiteral("%1: %2").arg(CfgFilePath, error));
}

void TConfigXML::BeginRead() {
    // A missing INI file is no error: ini_ stays empty and the readers return their defaults. The
    // same holds for a missing XML file below, where lookup also sets Err to -1.
    if (INIMode) {
        ini_.reset();
        if (QFileInfo::exists(CfgFilePath)) {
            const QByteArray bytes = readLimited(CfgFilePath);
            ini_ = IniDocument::parse(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                static_cast<std::size_t>(kMaxFileBytes));
            if (!ini_)
                throw TConfigError(QStringLiteral("%1: not an INI file").arg(CfgFilePath));
        }
        return;
    }
    IsOpen = false;
    freeDocument();
    // Called without the flag, so a damaged file is thrown to the caller here; setting it aside is
    // left to a write session.
    if (QFileInfo::exists(CfgFilePath))
        loadFile();
}

void TConfigXML::EndRead() {
    ini_.reset();
    freeDocument();
    IsOpen = false;
}

QStringList TConfigXML::ParsedNode(const QString& Node, const QString& Attrib) const {
    QString path = Node;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    QString key = Attrib;
    key.replace(QLatin1Char('.'), QLatin1Char('/'));
    // Dots and slashes both separate levels: Node "A.B" with Attrib "C" gives A, B, C. An empty
    // Node gives an empty first level, which lookup does not find and store refuses.
    return (path + QLatin1Char('/') + key).split(QLatin1Char('/'));
}

bool TConfigXML::HasSection(const QString& Node) const {
    if (INIMode) {
        if (!ini_)
            return false;
        const std::string section = Node.toStdString();
        // A section is recognised by its entries, ignoring case.
        for (const IniDocument::Entry& e : ini_->entries()) {
            if (e.section.size() == section.size() &&
                std::equal(e.section.begin(), e.section.end(), section.begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                       std::tolower(static_cast<unsigned char>(b)); }))
                return true;
        }
        return false;
    }
    if (!IsOpen || !doc_)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(doc_);
    if (!root || QString::fromUtf8(reinterpret_cast<const char*>(root->name)) != XMLRootName)
        return false;
    // Node is taken as one element name directly below the root, case-sensitive and without
    // splitting at dots, unlike in lookup. The root's name must match here too, which lookup does
    // not ask.
    return childElement(root, Node.toUtf8()) != nullptr;
}

// Err becomes -1 when no document is open, -3 when a level is missing and 0 on success. An element
// that exists but is empty returns an empty string, not nullopt.
std::optional<QString> TConfigXML::lookup(const QString& Node, const QString& Attrib) {
    if (!IsOpen || !doc_) {
        Err = -1;
        return std::nullopt;
    }
    Err = 0;
    xmlNodePtr current = xmlDocGetRootElement(doc_);
    const QStringList levels = ParsedNode(Node, Attrib);
    for (const QString& level : levels) {
        current = childElement(current, level.toUtf8());
        if (!current) {
            Err = -3;
            return std::nullopt;
        }
    }
    return elementText(current);
}

// Walks the same path as lookup but creates the levels that are missing. If a later name is
// refused, the levels created before it remain in the tree.
void TConfigXML::store(const QString& Node, const QString& Attrib, const QString& text) {
    if (!IsOpen || !doc_) {
        Err = -1;
        return;
    }
    Err = 0;
    xmlNodePtr current = xmlDocGetRootElement(doc_);
    for (const QString& level : ParsedNode(Node, Attrib)) {
        const QByteArray name = level.toUtf8();
        if (!isXmlName(name)) {
            Err = -2; // the document refuses the name; the value is dropped
            return;
        }
        xmlNodePtr child = childElement(current, name);
        if (!child)
            child = xmlNewChild(current, nullptr, x(name), nullptr);
        current = child;
    }
    // Replace the element's content with one text node (no entity parsing).
    xmlNodeSetContent(current, nullptr);
    // The new node copies the text and then belongs to the tree. Markup characters are held raw
    // and escaped on saving, so "a&b" is written as "a&amp;b".
    xmlAddChild(current, xmlNewText(x(text.toUtf8())));
}

std::optional<QString> TConfigXML::iniValue(const QString& Node, const QString& Attrib) const {
    if (!ini_)
        return std::nullopt;
    const std::string* value =
        ini_->find(Node.toLatin1().toStdString(), Attrib.toLatin1().toStdString());
    if (!value)
        return std::nullopt;
    std::string_view v = *value;
    // Surrounding quotes are not part of a profile value.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return fromCp1251(v);
}

namespace {

// Integers of INI files as the profile reader takes them: decimal, or
// hexadecimal after "$" or "0x".
std::optional<std::int32_t> iniInteger(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const auto v = parseHex64(t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2));
        // The bound keeps a larger value from being cut to its low 32 bits. Up to it the bits are
        // reinterpreted as signed: "$FF" gives 255 and "$FFFFFFFF" gives -1.
        if (v && *v <= 0xFFFFFFFFu)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
        return std::nullopt;
    }
    return parseDecimalInt32(t);
}

} // namespace

bool TConfigXML::ReadBool(const QString& Node, const QString& Attrib, bool DefaultVal) {
    if (INIMode) {
        const auto v = iniValue(Node, Attrib);
        // INI values are read as integers here; the words true and false are compared in XML mode
        // only.
        const auto n = v ? iniInteger(*v) : std::nullopt;
        return n ? *n != 0 : DefaultVal;
    }
    const auto text = lookup(Node, Attrib);
    if (!text)
        return DefaultVal;
    if (text->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Any non-zero number counts as true, fractions included: "0.5" is true and "0" is false.
    if (const auto n = parseDecimalDouble(*text))
        return *n != 0;
    return DefaultVal;
}

std::int32_t TConfigXML::ReadInteger(const QString& Node, const QString& Attrib,
                                     std::int32_t DefaultVal) {
    if (INIMode) {
        const auto v = iniValue(Node, Attrib);
        const auto n = v ? iniInteger(*v) : std::nullopt;
        return n.value_or(DefaultVal);
    }
    const auto text = lookup(Node, Attrib);
    // No "$" or "0x" handling here: hexadecimal is a matter of INI values.
    const auto n = text ? parseDecimalInt32(text->trimmed()) : std::nullopt;
    return n.value_or(DefaultVal);
}

double TConfigXML::ReadFloat(const QString& Node, const QString& Attrib, double DefaultVal) {
    const auto text = INIMode ? iniValue(Node, Attrib) : lookup(Node, Attrib);
    const auto n = text ? parseDecimalDouble(*text) : std::nullopt;
    return n.value_or(DefaultVal);
}

QString TConfigXML::ReadString(const QString& Node, const QString& Attrib,
                               const QString& DefaultVal) {
    const auto text = INIMode ? iniValue(Node, Attrib) : lookup(Node, Attrib);
    // The default replaces a missing value, not an empty one.
    return text.value_or(DefaultVal);
}

void TConfigXML::WriteBool(const QString& Node, const QString& Attrib, bool Value) {
    store(Node, Attrib, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TConfigXML::WriteInteger(const QString& Node, const QString& Attrib, std::int32_t Value) {
    store(Node, Attrib, QString::number(Value));
}

void TConfigXML::WriteFloat(const QString& Node, const QString& Attrib, double Value) {
    store(Node, Attrib, floatText(Value));
}

void TConfigXML::WriteString(const QString& Node, const QString& Attrib, const QString& Value) {
    store(Node, Attrib, Value);
}

QString TConfigXML::floatText(double value) {
    char buf[64];
    // Fifteen significant digits; %G switches to an exponent below 1E-4 and from 1E15 upwards.
    std::snprintf(buf, sizeof buf, "%.15G", value);
    // The exponent without "+" and leading zeros: 1E-05 -> 1E-5, 1E+20 -> 1E20.
    QString text = QString::fromLatin1(buf);
    const int e = static_cast<int>(text.indexOf(QLatin1Char('E')));
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        if (exponent.startsWith(QLatin1Char('+')) || negative)
            exponent.remove(0, 1);
        // Stops at one digit, so the exponent never becomes empty. For 1.5E-07 the sign is removed
        // first, "07" shrinks to "7", and the parts join as 1.5E-7.
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text =
            mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    return text;
}

// Applies the same parser and refusals as loading a file, but not the size limit, and changes no
// member. On success error, when given, is set to an empty string.
bool TConfigXML::parseCheck(const QByteArray& bytes, QString* error) {
    QString reason;
    xmlDocPtr doc = parseDocument(bytes, reason);
    if (error)
        *error = reason;
    if (!doc)
        return false;
    xmlFreeDoc(doc);
    return true;
}

} // namespace ardyn
