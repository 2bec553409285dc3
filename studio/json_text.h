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
        for (const char c : value) {
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                static const char* hex = "0123456789abcdef";
                text_ += "\\u00";
                text_ += hex[(c >> 4) & 15];
                text_ += hex[c & 15];
            } else {
                text_ += c;
            }
        }
        text_ += '"';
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
