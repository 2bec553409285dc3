// A small writer of JSON texts, for the engine's answers to the page: objects, arrays,
// whole numbers and strings, commas put in as values follow one another.
#pragma once

#include <string>
#include <string_view>

namespace json {

class Text {
public:
    Text& open_object() { return open('{'); }
    Text& close_object() { return close('}'); }
    Text& open_array() { return open('['); }
    Text& close_array() { return close(']'); }
    Text& key(std::string_view name) {
        string(name);
        text_ += ':';
        after_key_ = true;
        return *this;
    }
    Text& number(long value) {
        separate();
        text_ += std::to_string(value);
        return *this;
    }
    Text& string(std::string_view value) {
        separate();
        text_ += '"';
        // Runs of characters that need no escape go in whole: the engine's answers hold
        // thousands of warnings' words.
        std::size_t plain = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            const bool quote = c == '"' || c == '\\', control = static_cast<unsigned char>(c) < 0x20;
            if (!quote && !control) continue;
            text_.append(value, plain, i - plain);
            plain = i + 1;
            if (quote) {
                text_ += '\\';
                text_ += c;
            } else {
                static const char* hex = "0123456789abcdef";
                text_ += "\\u00";
                text_ += hex[(c >> 4) & 15];
                text_ += hex[c & 15];
            }
        }
        text_.append(value, plain, value.size() - plain);
        text_ += '"';
        return *this;
    }
    // A value written before as JSON text of its own, put in as it is.
    Text& json_value(std::string_view text) {
        separate();
        text_ += text;
        return *this;
    }
    std::string take() { return std::move(text_); }

private:
    // A comma before every value but the first of its object or array and one after a key.
    void separate() {
        if (!after_key_ && !text_.empty() && text_.back() != '{' && text_.back() != '[') text_ += ',';
        after_key_ = false;
    }
    Text& open(char c) {
        separate();
        text_ += c;
        return *this;
    }
    Text& close(char c) {
        text_ += c;
        return *this;
    }

    std::string text_;
    bool after_key_ = false;
};

}  // namespace json
