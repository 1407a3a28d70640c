// Turns translation files (Qt Linguist's .ts) into what the programs look English forms up in:
//   rz_ts_table cpp OUT.cpp NAME FILE.ts...   a sorted table, rz::translations::NAME()
//   rz_ts_table json OUT.json CONTEXT FILE.ts...   the forms of one context as a JSON object
//   rz_ts_table check FILE.ts...   says each text without its English form, or whose English form
//                                  does not take the same %1 ... %9; fails when there is one
//   rz_ts_table unmarked SOURCE...   says each string literal of a C++ or JavaScript source that
//                                    reads as German but is not inside a call that marks it for
//                                    translation (lupdate would never see it); fails when there is one
// A form still marked unfinished is left out of the tables: the German text stands in for it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Message {
    std::string context;
    std::string source;
    std::string english;
    bool finished = false;
    bool gone = false;  // vanished or obsolete: no longer in the code
    std::string file;
};

// Replaces XML entities with the characters they stand for and copies all other bytes as they are.
// Only the five named entities and numeric ones are known. Any other entity, or an '&' with no ';'
// after it, throws, and main reports that as a failure. For example, "&#xE4;" gives code 0xE4 =
// 228, which is below 0x800, so it becomes the two bytes 0xC0|3 = 0xC3 and 0x80|36 = 0xA4.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // The entity runs from this '&' to the next ';'. Only its name between the two is looked
        // at.
        const std::size_t end = text.find(';', i);
        if (end == std::string::npos)
            throw std::runtime_error("an unfinished entity in \"" + text + "\"");
        const std::string name = text.substr(i + 1, end - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (!name.empty() && name[0] == '#') {
            // Only a lowercase 'x' marks hexadecimal. std::stoul throws on a name with no digits,
            // such as "&#;", so that input also ends in an error rather than wrong text.
            const unsigned long code = name.size() > 1 && name[1] == 'x' ? std::stoul(name.substr(2), nullptr, 16)
                                                                         : std::stoul(name.substr(1));
            // As UTF-8.
            if (code < 0x80) out += static_cast<char>(code);
            else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (code >> 18));
                out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else
            throw std::runtime_error("an unknown entity &" + name + "; in \"" + text + "\"");
        // Jumps to the ';' so that the loop's ++i resumes just after the entity.
        i = end;
    }
    return out;
}

// The text of the element tag that starts at or after from, and where the element ends; an empty
// element (<x/>) has no text.
struct Element {
    // Everything between the tag name and the closing '>', including a trailing '/' on an empty
    // element.
    std::string attributes;
    std::string text;
    // Stays npos when no such element starts before the limit, which is how callers tell "not
    // found".
    std::size_t end = std::string::npos;
};

// Finds the first element named tag that starts at or after from and before limit. Its text runs
// up to the first matching closing tag. Only the start is checked against limit, not the end.
Element FindElement(const std::string& xml, const std::string& tag, std::size_t from, std::size_t limit) {
    Element element;
    std::size_t start = from;
    for (;;) {
        start = xml.find("<" + tag, start);
        if (start == std::string::npos || start >= limit)
            return element;
        // The character after the name must end it, so searching for "name" does not stop at a
        // longer tag such as "<names". If the name runs on, the search goes on from the next
        // character.
        const char after = xml[start + 1 + tag.size()];
        if (after == '>' || after == ' ' || after == '/' || after == '\n' || after == '\t')
            break;
        ++start;
    }
    const std::size_t open = xml.find('>', start);
    element.attributes = xml.substr(start + 1 + tag.size(), open - start - 1 - tag.size());
    // A self-closing element ends right after its '>' and keeps an empty text.
    if (!element.attributes.empty() && element.attributes.back() == '/') {
        element.end = open + 1;
        return element;
    }
    const std::size_t close = xml.find("</" + tag + ">", open);
    if (close == std::string::npos)
        throw std::runtime_error("<" + tag + "> is not closed");
    element.text = Unescape(xml.substr(open + 1, close - open - 1));
    // "</" + tag + ">" is tag.size() + 3 long. For "source" that is the 9 characters of
    // "</source>", so end points just past the closing tag.
    element.end = close + tag.size() + 3;
    return element;
}

// Reads a whole .ts file into memory. It walks each <context> element in turn, and within it each
// <message>. Every message gets its context's <name> text and the file path, so that Check can say
// where a fault is. Only the <source> and <translation> of a message are read.
std::vector<Message> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string xml = buffer.str();
    std::vector<Message> messages;
    std::size_t at = 0;
    for (;;) {
        const Element context = FindElement(xml, "context", at, xml.size());
        if (context.end == std::string::npos)
            break;
        // FindElement gives no start position, so the context's start is found again with the same
        // search. It is needed to look for the name and the messages from the context's beginning.
        const std::size_t contextStart = xml.find("<context", at);
        const std::size_t contextEnd = context.end;
        // Searched only up to the context's end, so a context without <name> cannot take the name
        // of the next one.
        const Element name = FindElement(xml, "name", contextStart, contextEnd);
        std::size_t messageAt = contextStart;
        for (;;) {
            const std::size_t messageStart = xml.find("<message", messageAt);
            // A <message> at or after contextEnd belongs to a later context and is left for the
            // outer loop.
            if (messageStart == std::string::npos || messageStart >= contextEnd)
                break;
            const std::size_t messageEnd = xml.find("</message>", messageStart);
            if (messageEnd == std::string::npos || messageEnd > contextEnd)
                throw std::runtime_error("<message> is not closed in " + path);
            // The opening tag alone, up to its '>', holds the message's attributes. Plural
            // messages are refused outright instead of being read wrong.
            const std::string head = xml.substr(messageStart, xml.find('>', messageStart) - messageStart);
            if (head.find("numerus=\"yes\"") != std::string::npos)
                throw std::runtime_error("plural forms are not used here: " + path);
            Message message;
            message.context = name.text;
            message.file = path;
            message.source = FindElement(xml, "source", messageStart, messageEnd).text;
            const Element translation = FindElement(xml, "translation", messageStart, messageEnd);
            message.english = translation.text;
            const bool unfinished = translation.attributes.find("type=\"unfinished\"") != std::string::npos;
            message.gone = translation.attributes.find("type=\"vanished\"") != std::string::npos ||
                           translation.attributes.find("type=\"obsolete\"") != std::string::npos;
            // An empty translation counts as unfinished even without the unfinished mark. A
            // vanished or obsolete one is never finished, so neither kind reaches a table.
            message.finished = !unfinished && !message.gone && !message.english.empty();
            messages.push_back(std::move(message));
            // "</message>" is 10 characters long, so the next search starts right after this
            // message.
            messageAt = messageEnd + 10;
        }
        at = contextEnd;
    }
    return messages;
}

// Collects each %1 to %9 with its count, in no particular order. So "%1 von %2" and "%2 of %1"
// match, but "%1 %1" and "%1" do not. "%10" is read as "%1" followed by a plain '0'.
std::multiset<std::string> Placeholders(const std::string& text) {
    std::multiset<std::string> found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            found.insert(text.substr(i, 2));
    return found;
}

// Quote and backslash are escaped, and newline becomes \n. Other control bytes and DEL become
// three-digit octal escapes: for example, tab 0x09 becomes "\011". Octal escapes stop after three
// digits, so a digit that follows in the text is not swallowed. Bytes of 0x80 and above are copied
// unchanged, so UTF-8 text stays as it is.
std::string CppLiteral(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Writes only where the text changed, so that what is built from it is not built again.
void WriteIfChanged(const std::string& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream old;
        old << in.rdbuf();
        // When the file does not exist yet, in fails to open and the file is written.
        if (in && old.str() == text)
            return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed write shows only at the flush. It throws, so the build step fails instead of
    // leaving a truncated file behind.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// Messages keep the order of the files on the command line, and within each file the order of the
// file.
std::vector<Message> ReadAll(int argc, char** argv, int first) {
    std::vector<Message> all;
    for (int i = first; i < argc; ++i)
        for (Message& message : Read(argv[i]))
            all.push_back(std::move(message));
    return all;
}

// Reports every fault on stderr and returns 1 when there was at least one, so a build step that
// runs it fails. Vanished and obsolete messages are skipped completely.
int Check(const std::vector<Message>& messages) {
    int faults = 0;
    std::set<std::pair<std::string, std::string>> seen;
    for (const Message& message : messages) {
        if (message.gone)
            continue;
        const std::string where = message.file + ": " + message.context + ": \"" + message.source + "\"";
        if (!message.finished) {
            std::cerr << where << " has no English form\n";
            ++faults;
        } else if (Placeholders(message.source) != Placeholders(message.english)) {
            std::cerr << where << ": its English form \"" << message.english << "\" takes other placeholders\n";
            ++faults;
        }
        // seen spans all the files given, so the same context and source in two files is reported
        // too.
        if (!seen.insert({message.context, message.source}).second) {
            std::cerr << where << " is there twice\n";
            ++faults;
        }
    }
    return faults == 0 ? 0 : 1;
}


// German as a text shows it: an umlaut or ß, or one of the small words every German sentence has.
bool ReadsAsGerman(const std::string& text) {
    // The umlauts are compared as UTF-8 byte sequences, so the source must be UTF-8 for them to be
    // found.
    for (const char* letter : {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"})
        if (text.find(letter) != std::string::npos) return true;
    // Matched as whole words and case-sensitively. For example, "Die" at the start of a sentence
    // does not match "die", and "Sie" matches only capitalised.
    static const std::set<std::string> words = {"der", "die", "das", "und", "nicht", "wurde", "wurden", "werden",
                                                "kann", "konnte", "ist", "sind", "ein", "eine", "einen", "kein",
                                                "keine", "mit", "oder", "Sie", "Datei", "Dateien", "Ordner",
                                                "Verzeichnis", "Paßwort", "Fehler", "Abbrechen"};
    std::string word;
    // Going one position past the end, with a space standing in for it, lets the last word of the
    // text be checked as well.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        // std::isalpha looks at single bytes, so a non-ASCII letter's bytes end a word rather than
        // belong to it.
        if (std::isalpha(c)) {
            word += static_cast<char>(c);
            continue;
        }
        if (words.count(word)) return true;
        word.clear();
    }
    return false;
}

// The calls whose string literals lupdate takes as texts to translate.
bool MarksForTranslation(const std::string& call) {
    return call == "translate" || call == "tr" || call == "qsTranslate" || call == "qsTr" ||
           call == "QT_TR_NOOP" || call == "QT_TRANSLATE_NOOP";
}

// Walks one source: comments skipped, each string literal checked against the calls it lies in.
// A line that says "German on purpose" in a comment is passed over (a name, a file name).
int Unmarked(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string code = buffer.str();
    // In JavaScript, single quotes and backticks also open strings that are checked. In C++, a
    // single quote opens a character literal, which is only stepped over.
    const bool script = path.size() > 3 && (path.ends_with(".js") || path.ends_with(".mjs"));
    // A stack that grows at '(' and shrinks at ')'. It holds the word before each parenthesis that
    // is still open at the current position.
    std::vector<std::string> calls;  // the identifier before each open parenthesis
    std::string lastWord;
    int faults = 0;
    int line = 1;
    const auto lineHas = [&](std::size_t at, const char* what) {
        // The line runs from just after the previous newline, or from the file's start, to the
        // next newline or the file's end.
        const std::size_t start = code.rfind('\n', at) == std::string::npos ? 0 : code.rfind('\n', at) + 1;
        const std::size_t end = code.find('\n', at);
        return code.substr(start, end - start).find(what) != std::string::npos;
    };
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (code.compare(i, 2, "/*") == 0) {
            const std::size_t end = code.find("*/", i + 2);
            // Newlines inside the block comment are counted so that later reports give the right
            // line.
            line += static_cast<int>(std::count(code.begin() + static_cast<std::ptrdiff_t>(i),
                                                code.begin() + static_cast<std::ptrdiff_t>(end == std::string::npos ? code.size() : end), '\n'));
            i = end == std::string::npos ? code.size() : end + 2;
        } else if (c == '"' || (script && (c == '\'' || c == '`')) || (!script && c == '\'')) {
            const std::size_t start = i;
            std::string text;
            for (++i; i < code.size() && code[i] != c; ++i) {
                // A backslash and the character after it are both taken, so an escaped quote such
                // as \" does not end the literal.
                if (code[i] == '\\' && i + 1 < code.size()) text += code[i++];
                if (code[i] == '\n') ++line;
                text += code[i];
            }
            ++i;
            // Any enclosing call counts at any depth. So tr(QString("…")) is marked, because tr is
            // still open around the inner call.
            const bool marked = std::any_of(calls.begin(), calls.end(), MarksForTranslation);
            // C++ character literals are never reported; only strings are checked.
            if (c != '\'' || script) {
                if (!marked && ReadsAsGerman(text) && !lineHas(start, "German on purpose")) {
                    std::cerr << path << ":" << line << ": \"" << text << "\" is not marked for translation\n";
                    ++faults;
                }
            }
            // A literal is no call name, so a '(' right after it opens an unnamed group.
            lastWord.clear();
        } else if (!script && c == 'R' && code.compare(i, 2, "R\"") == 0) {
            const std::size_t open = code.find('(', i);
            const std::string close = ")" + code.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = code.find(close, open);
            i = end == std::string::npos ? code.size() : end + close.size();
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = i;
            while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_')) ++end;
            lastWord = code.substr(i, end - i);
            i = end;
        } else if (c == '(') {
            // A parenthesis with no word before it, such as one that only groups, pushes an empty
            // name. That name never marks anything.
            calls.push_back(lastWord);
            lastWord.clear();
            ++i;
        } else if (c == ')') {
            // Guarded so that a stray ')' cannot empty the stack below zero.
            if (!calls.empty()) calls.pop_back();
            lastWord.clear();
            ++i;
        } else {
            // Whitespace and ':' keep the word, so "tr (" still counts as a call to tr. Any other
            // sign, such as ',' or '=', means the word was not a call name.
            if (!std::isspace(static_cast<unsigned char>(c)) && c != ':') lastWord.clear();
            ++i;
        }
    }
    return faults;
}

}  // namespace

// Exit codes: 0 on success, 1 on a fault found or any exception, and 64 for wrong arguments.
int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "check" && argc > 2)
            return Check(ReadAll(argc, argv, 2));
        if (mode == "unmarked" && argc > 2) {
            int faults = 0;
            for (int i = 2; i < argc; ++i) faults += Unmarked(argv[i]);
            return faults == 0 ? 0 : 1;
        }
        // Needs the mode, the output file, the name or context, and at least one .ts file.
        if ((mode == "cpp" || mode == "json") && argc > 4) {
            std::vector<Message> messages = ReadAll(argc, argv, 4);
            std::erase_if(messages, [](const Message& m) { return !m.finished; });
            // Sorted by context, then source, so the output does not depend on the order of the
            // files or messages. An unchanged input set then writes the same text again.
            std::sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
                return std::tie(a.context, a.source) < std::tie(b.context, b.source);
            });
            std::string out;
            if (mode == "cpp") {
                out = "// Made by rz_ts_table from the translation files; change those, not this.\n"
                      "#include \"Translations.h\"\n\nnamespace rz::translations {\nnamespace {\n"
                      "const Translation kTable[] = {\n";
                for (const Message& m : messages)
                    out += "    {" + CppLiteral(m.context) + ", " + CppLiteral(m.source) + ", " + CppLiteral(m.english) +
                           "},\n";
                // C++ allows no array of zero elements, so an empty table gets one blank row. The
                // span is made with the real count, 0, so that row is never seen.
                if (messages.empty())
                    out += "    {\"\", \"\", \"\"},\n";
                // argv[3] becomes the function's name, so it must match a declaration in
                // Translations.h.
                out += "};\n}  // namespace\n\nstd::span<const Translation> " + std::string(argv[3]) + "() {\n" +
                       "    return std::span<const Translation>(kTable, std::size_t{" + std::to_string(messages.size()) +
                       "});\n}\n\n}  // namespace rz::translations\n";
            } else {
                out = "{";
                bool first = true;
                for (const Message& m : messages) {
                    // Only the one context named on the command line goes into the JSON, keyed by
                    // its German source.
                    if (m.context != argv[3])
                        continue;
                    // The first pair has no comma before it. An empty result still comes out as
                    // the valid object "{\n}".
                    out += (first ? "\n  " : ",\n  ") + JsonString(m.source) + ": " + JsonString(m.english);
                    first = false;
                }
                out += "\n}\n";
            }
            WriteIfChanged(argv[2], out);
            return 0;
        }
        std::cerr << "usage: rz_ts_table cpp OUT.cpp NAME FILE.ts... | json OUT.json CONTEXT FILE.ts... | check FILE.ts...\n";
        return 64;
    } catch (const std::exception& e) {
        std::cerr << "rz_ts_table: " << e.what() << "\n";
        return 1;
    }
}
