#include "cli/Output.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/JsonOutput.h"
#include "params/Terminology.h"
#include "platform/Files.h"
#include "platform/MacRoman.h"
#include "platform/term/Terminal.h"

std::string Base64(const unsigned char* data, std::size_t size) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned v = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) |
                           (i + 2 < size ? data[i + 2] : 0);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kDigits[v & 63] : '=';
    }
    return out;
}

namespace {

// UTF-8 of the Mac OS Roman bytes 0x80-0xFF (at most three bytes each),
// made once, so that converting a path is a table look-up per byte.
struct RomanUtf8Table {
    char bytes[128][3];
    unsigned char lengths[128];

    RomanUtf8Table() {
        for (int i = 0; i < 128; ++i) {
            const auto byte = static_cast<unsigned char>(0x80 + i);
            const std::string utf8 = MacRomanToUtf8(&byte, 1);
            lengths[i] = static_cast<unsigned char>(std::min<std::size_t>(utf8.size(), 3));
            std::memcpy(bytes[i], utf8.data(), lengths[i]);
        }
    }
};

// Appends the UTF-8 of Mac OS Roman text.
void AppendRomanAsUtf8(const unsigned char* data, std::size_t size, std::string* out) {
    static const RomanUtf8Table table;
    const std::size_t start = out->size();
    out->resize(start + 3 * size);
    char* p = out->data() + start;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else {
            const unsigned char n = table.lengths[c - 0x80];
            std::memcpy(p, table.bytes[c - 0x80], 3);
            p += n;
        }
    }
    out->resize(static_cast<std::size_t>(p - out->data()));
}

// Host-order UTF-16 as the bytes it stands for (AppendUtf16AsBytes); the
// element's bytes need not be aligned for char16_t.
bool AppendUnicodeAsBytes(const unsigned char* data, std::size_t size, std::string* out) {
    static std::u16string units;
    units.resize(size / 2);  // keeps its capacity from one element to the next
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    return AppendUtf16AsBytes(units, out);
}

bool IsAscii(const unsigned char* data, std::size_t size) {
    return IsAsciiText(std::string_view(reinterpret_cast<const char*>(data), size));
}

// ElementText on an element's type and bytes.
bool BytesText(DescType type, const unsigned char* data, std::size_t size, std::string* bytes,
               bool* rawBytes) {
    *rawBytes = false;
    bytes->clear();
    if (data == nullptr && size != 0) return false;
    switch (type) {
        case typeChar:
            // Most paths are ASCII, which is the same in both encodings.
            if (IsAscii(data, size))
                bytes->assign(reinterpret_cast<const char*>(data), size);
            else
                AppendRomanAsUtf8(data, size, bytes);
            return true;
        case typeUTF8Text:
            bytes->assign(reinterpret_cast<const char*>(data), size);
            return true;
        case typeUnicodeText:
            *rawBytes = AppendUnicodeAsBytes(data, size, bytes);
            return true;
        default:
            return false;
    }
}

// Output gathered in large blocks: one write per block rather than per line.
// The first failed write is kept (its errno) and nothing more is written.
class BlockWriter {
  public:
    static constexpr std::size_t kRoom = 4096;

    explicit BlockWriter(std::FILE* out) : out_(out), data_(new char[kCapacity]) {}
    ~BlockWriter() { Flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // kRoom bytes to write into; Keep(n) then keeps the first n of them.
    char* Room() {
        if (used_ + kRoom > kCapacity) Flush();
        return data_.get() + used_;
    }
    void Keep(std::size_t n) { used_ += std::min(n, kRoom); }
    void Append(std::string_view bytes) {
        if (used_ + bytes.size() > kCapacity) Flush();
        if (bytes.size() > kCapacity) {
            Write(bytes.data(), bytes.size());
            return;
        }
        std::memcpy(data_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void Flush() {
        if (used_ > 0) Write(data_.get(), used_);
        used_ = 0;
    }
    int error() const { return error_; }
    void SetError(int error) {
        if (error_ == 0) error_ = error != 0 ? error : EIO;
    }

  private:
    void Write(const char* data, std::size_t size) {
        if (error_ != 0) return;
        errno = 0;
        if (std::fwrite(data, 1, size, out_) != size) error_ = errno != 0 ? errno : EIO;
    }

    static constexpr std::size_t kCapacity = 64 * 1024 + kRoom;
    std::FILE* out_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
    int error_ = 0;
};

}  // namespace

bool ElementText(const AEDesc& element, std::string* bytes, bool* rawBytes) {
    const auto* data = static_cast<const unsigned char*>(AEGetDescDataPtr(&element));
    const auto size = static_cast<std::size_t>(AEGetDescDataSize(&element));
    return BytesText(element.descriptorType, data, size, bytes, rawBytes);
}

void PathSpellings::Add(std::string searched, std::string typed) {
    // "dir/" and "dir" both give "dir/x", as the root "/" gives "/x".
    while (typed.size() > 1 && typed.back() == '/') typed.pop_back();
    // A disk image's root is spelt IMAGE/ and its items IMAGE//a: the typed
    // image takes the slash too, so that its items print as typed//a.
    if (searched.size() > 1 && searched.back() == '/') typed += '/';
    // Folders typed as the search spells them need nothing, and their paths
    // keep the printer's direct copy; they still hold their own paths, which
    // another folder's spelling may lead to (x and /cwd/x/y).
    changes_ |= searched != typed;
    spellings_.push_back({std::move(searched), std::move(typed)});
}

bool PathSpellings::Holds(const std::string& root, const std::string& path) {
    if (root == "/") return path.starts_with('/');
    return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

void PathSpellings::Begin(const std::string& searched) {
    current_ = kNoFolder;
    for (std::size_t i = 0; i < spellings_.size(); ++i) {
        if (spellings_[i].searched != searched) continue;
        if (current_ == kNoFolder) current_ = i;  // a folder typed twice and begun again
        if (!spellings_[i].begun) {
            current_ = i;
            break;
        }
    }
    if (current_ != kNoFolder) spellings_[current_].begun = true;
}

bool PathSpellings::Respell(std::string* path) const {
    if (current_ == kNoFolder) return false;
    const Spelling* best = nullptr;
    if (current_ != kNone) {
        if (Holds(spellings_[current_].searched, *path)) best = &spellings_[current_];
    } else {
        for (const Spelling& s : spellings_) {
            if (Holds(s.searched, *path) &&
                (best == nullptr || s.searched.size() > best->searched.size()))
                best = &s;
        }
    }
    if (best == nullptr) return false;
    const std::size_t cut = best->searched == "/" ? 1 : best->searched.size() + 1;
    const std::string& typed = best->typed;
    path->replace(0, cut, typed == "/" ? typed : typed + "/");
    return true;
}

struct ResultPrinter::Writer : BlockWriter {
    using BlockWriter::BlockWriter;
};

ResultPrinter::ResultPrinter(OSType resultType, OutputFormat format, std::FILE* out,
                             bool escapeControls, const PathSpellings* spellings, bool eachLine)
    : resultType_(resultType),
      format_(format),
      separator_(format == OutputFormat::kNul ? '\0' : '\n'),
      escapeControls_(escapeControls),
      eachLine_(eachLine),
      spellings_(resultType == kResultPOSIXPath && spellings != nullptr && !spellings->empty()
                     ? spellings
                     : nullptr),
      out_(out),
      writer_(std::make_unique<Writer>(out)) {}

ResultPrinter::~ResultPrinter() {
    Flush();
}

int ResultPrinter::Flush() {
    writer_->Flush();
    return writer_->error();
}

bool ResultPrinter::Print(DescType type, const void* bytes, std::size_t size) {
    if (writer_->error() != 0) return false;
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (data == nullptr && size != 0) return true;
    // Text lines, the common case, are copied straight to the end of the output.
    if (format_ != OutputFormat::kJson && type == typeChar && spellings_ == nullptr &&
        IsAscii(data, size) &&
        !(escapeControls_ &&
          TermHasControls(std::string_view(reinterpret_cast<const char*>(data), size)))) {
        if (size < BlockWriter::kRoom) {
            char* room = writer_->Room();
            std::memcpy(room, data, size);
            room[size] = separator_;
            writer_->Keep(size + 1);
        } else {
            writer_->Append(std::string_view(reinterpret_cast<const char*>(data), size));
            writer_->Append(std::string_view(&separator_, 1));
        }
        return Ended();
    }
    line_.clear();
    bool raw = false;
    const bool isText = BytesText(type, data, size, &text_, &raw);
    if (isText && spellings_ != nullptr) spellings_->Respell(&text_);
    if (format_ == OutputFormat::kJson) {
        line_ = JsonResultLine(resultType_, type, data, size, isText, raw, text_);
    } else {
        // Alias records and file specifications have no text: base64 of their bytes.
        line_ +=
            isText ? (escapeControls_ ? TermEscapeControls(text_) : text_) : Base64(data, size);
        line_ += separator_;
    }
    writer_->Append(line_);
    return Ended();
}

bool ResultPrinter::Ended() {
    // On a terminal each match shows as it is found; elsewhere whole blocks
    // are written, as find does.
    if (eachLine_) {
        writer_->Flush();
        if (writer_->error() == 0 && std::fflush(out_) != 0) writer_->SetError(errno);
    }
    return writer_->error() == 0;
}

int ResultPrinter::error() const {
    return writer_->error();
}

long PrintResults(const AEDescList& list, ResultPrinter* printer) {
    long count = 0;
    if (AECountItems(&list, &count) != noErr) return 0;
    std::vector<unsigned char> element;
    for (long i = 1; i <= count && printer->error() == 0; ++i) {
        DescType type = typeNull;
        Size actual = 0;
        if (AEGetNthPtr(&list, i, typeWildCard, nullptr, &type, nullptr, 0, &actual) != noErr)
            continue;
        element.resize(static_cast<std::size_t>(actual));
        if (AEGetNthPtr(&list, i, typeWildCard, nullptr, &type, element.data(), actual, &actual) !=
            noErr)
            continue;
        printer->Print(type, element.data(),
                       std::min(element.size(), static_cast<std::size_t>(actual)));
    }
    printer->Flush();
    return count;
}

long PrintUnreadableFolders(const AppleEvent& reply, std::FILE* out, bool escapeControls,
                            const PathSpellings* spellings) {
    SInt32 count = 0;
    if (AEGetParamPtr(&reply, keyUnreadableCount, typeSInt32, nullptr, &count, sizeof count,
                      nullptr) != noErr ||
        count <= 0)
        return 0;
    AEDescList paths, errors;
    AEInitializeDesc(&paths);
    AEInitializeDesc(&errors);
    long named = 0;
    if (AEGetParamDesc(&reply, keyUnreadableFolders, typeAEList, &paths) == noErr &&
        AEGetParamDesc(&reply, keyUnreadableErrors, typeAEList, &errors) == noErr &&
        AECountItems(&paths, &named) != noErr)
        named = 0;
    std::string line, path;
    for (long i = 1; i <= named; ++i) {
        AEDesc element;
        AEInitializeDesc(&element);
        SInt32 code = 0;
        bool raw = false;
        const bool ok = AEGetNthDesc(&paths, i, typeWildCard, nullptr, &element) == noErr &&
                        ElementText(element, &path, &raw) &&
                        AEGetNthPtr(&errors, i, typeSInt32, nullptr, nullptr, &code, sizeof code,
                                    nullptr) == noErr;
        AEDisposeDesc(&element);
        if (!ok) continue;
        // The path's own bytes, as the shell would spell it.
        if (spellings != nullptr) spellings->Respell(&path);
        if (escapeControls) path = TermEscapeControls(path);
        line = "seekwright: " + path + ": " + FSResultText(static_cast<OSErr>(code)) + "\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (count > named)
        std::fprintf(out, "seekwright: %ld more folder%s could not be read\n",
                     static_cast<long>(count - named), count - named == 1 ? "" : "s");
    AEDisposeDesc(&paths);
    AEDisposeDesc(&errors);
    return count;
}
