/*
 * Parses binding texts into Form objects and keeps them for the life of the process. form_of
 * parses a text on first request and afterwards returns the cached Form, from which the small
 * accessors answer. remember notes which scope defines which form, and that list is worked through
 * later. Accessors that take an index count parameters after self, while Form::params includes it.
 */
#include "callable_form.h"

#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace roadmesh::bindings::detail {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

namespace {

// Only newlines go, so the indentation of the first documentation line survives.
std::string strip_newlines(const std::string& s) {
    const auto b = s.find_first_not_of('\n');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of('\n') - b + 1);
}

}  // namespace

// A separator counts only at bracket depth zero and outside quotes: "a, b[c, d]" split at ","
// gives "a" and " b[c, d]". The pieces keep their spaces, and an empty string gives one empty
// piece.
std::vector<std::string> split_top(const std::string& s, const std::string& sep) {
    std::vector<std::string> parts;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[' || c == '(' || c == '{') {
            ++depth;
        } else if (c == ']' || c == ')' || c == '}') {
            --depth;
        } else if (depth == 0 && s.compare(i, sep.size(), sep) == 0) {
            parts.push_back(s.substr(start, i - start));
            start = i + sep.size();
            // The loop's increment then lands on the first character after the separator.
            i = start - 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

namespace {

[[noreturn]] void bad_text(const char* text, const char* why) {
    throw std::logic_error(std::string("binding text ") + why + ": " + text);
}

// Takes the first line as the signature and the rest as documentation. A malformed line throws
// logic_error, and a default that literal_eval rejects throws the Python error.
std::unique_ptr<Form> parse(const char* text) {
    auto form = std::make_unique<Form>();
    const std::string all(text);
    const std::string first = all.substr(0, all.find('\n'));
    const auto open = first.find('(');
    if (open == std::string::npos || open == 0) bad_text(text, "opens with no signature line");
    form->name = first.substr(0, open);
    int depth = 0;
    std::size_t close = std::string::npos;
    // Stops where the bracket opened at the name closes, so brackets nested in annotations stay
    // inside the parameters.
    for (std::size_t i = open; i < first.size(); ++i) {
        if (first[i] == '(' || first[i] == '[') ++depth;
        if (first[i] == ')' || first[i] == ']') --depth;
        if (depth == 0) {
            close = i;
            break;
        }
    }
    if (close == std::string::npos) bad_text(text, "has unbalanced brackets");
    form->params_text = first.substr(open + 1, close - open - 1);
    const std::string rest = first.substr(close + 1);
    if (rest.rfind(" -> ", 0) == 0)
        form->result = rest.substr(4);
    else if (!rest.empty())
        bad_text(text, "has text after the parameters other than a result");
    form->body = all.size() > first.size() ? strip_newlines(all.substr(first.size())) : "";

    bool keyword_only = false;
    // Splitting an empty list would give one nameless parameter, so "f()" skips the loop.
    if (!trim(form->params_text).empty()) {
        for (const std::string& raw : split_top(form->params_text, ",")) {
            const std::string p = trim(raw);
            if (p == "/") {
                // "/" applies backwards, to the parameters already read, whereas "*" applies to
                // those that follow.
                for (Param& before : form->params) before.positional_only = true;
                continue;
            }
            if (p == "*") {
                keyword_only = true;
                continue;
            }
            Param param;
            param.keyword_only = keyword_only;
            std::vector<std::string> eq = split_top(p, "=");
            const std::string decl = trim(eq[0]);
            // Cuts after the first top-level "=" and keeps the rest whole: "k: int = 3" has eq[0]
            // "k: int " of 7 characters, and the text from position 8 trims to "3".
            if (eq.size() > 1) param.default_text = trim(p.substr(eq[0].size() + 1));
            const auto colon = decl.find(':');
            param.name = trim(decl.substr(0, colon));
            if (colon != std::string::npos) param.annotation = trim(decl.substr(colon + 1));
            form->params.push_back(param);
        }
    }
    form->method = !form->params.empty() && form->params[0].name == "self";
    const nb::object literal = nb::module_::import_("ast").attr("literal_eval");
    for (std::size_t i = form->method ? 1 : 0; i < form->params.size(); ++i) {
        const Param& p = form->params[i];
        // An invalid object marks a parameter without a default; a default written "None" becomes
        // a valid object holding None.
        form->defaults.push_back(p.default_text.empty() ? nb::object() : literal(p.default_text));
    }
    return form;
}

// Keyed by the address of the text, not its characters, so a text must stay in place. The map is
// never destroyed, which keeps Form pointers valid and avoids releasing Python objects after the
// interpreter has ended.
std::unordered_map<const char*, std::unique_ptr<Form>>& forms() {
    static auto* all = new std::unordered_map<const char*, std::unique_ptr<Form>>();
    return *all;
}

}  // namespace

std::vector<Remembered>& remembered() {
    static auto* all = new std::vector<Remembered>();
    return *all;
}

const Form& form_of(const char* text) {
    auto& all = forms();
    auto found = all.find(text);
    // parse finishes before anything is inserted, so a text that throws leaves no entry behind.
    if (found == all.end()) found = all.emplace(text, parse(text)).first;
    return *found->second;
}

const char* form_name(const Form& form) { return form.name.c_str(); }

// Leaves self out, to match the C++ parameter count in check_arity and the indexing of defaults.
std::size_t param_count(const Form& form) { return form.params.size() - (form.method ? 1 : 0); }

static const Param& param_after_self(const Form& form, std::size_t i) { return form.params[i + (form.method ? 1 : 0)]; }

const char* param_name(const Form& form, std::size_t i) {
    const Param& p = param_after_self(form, i);
    // Null tells the caller that the parameter has no name usable as a keyword.
    return p.positional_only ? nullptr : p.name.c_str();
}

nb::object param_default(const Form& form, std::size_t i) { return form.defaults[i]; }

void check_arity(const Form& form, std::size_t cpp_params, bool method) {
    if (form.method != method || param_count(form) != cpp_params)
        throw std::logic_error("binding of " + form.name + ": the text's parameters do not match the C++ callable's");
}

// Keeps the first form for a name in a scope; later forms of that name add no entry. The scope
// handle owns no reference, so the scope must live until the list is cleared.
void remember(nb::handle scope, const Form& form) {
    for (const Remembered& r : remembered())
        if (r.scope.is(scope) && r.form->name == form.name) return;
    remembered().push_back({scope, &form});
}

}  // namespace roadmesh::bindings::detail
