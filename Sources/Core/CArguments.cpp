/*
 * Turns a command line into typed values in two stages. Required and optional arguments are
 * registered first, then setArgs stores the words and checkArgs matches them: options are taken
 * out of the word list as they are recognised, so that what is left is the required arguments in
 * order. Only then does parseArgValue check and convert the texts by type, option defaults
 * included. The printing methods lay out the usage text word by word, sharing a column counter
 * that is passed along by reference.
 */
#include "CArguments.h"

#include <cstdio>

#include "CErrorCode.h"
#include "CSystem.h"

namespace zek {

namespace {

char const* const SourcePath = ZEK_SOURCE_PATH("Core/CArguments");

// Columns of the usage text.
constexpr int LineWidth = 80;

// srcLine is a fixed number chosen at the call, not __LINE__, so a reported location stays the
// same when code above it moves. Keep each number with its message. a1 to a3 belong to the
// placeholders %1 to %3, in that order.
long argError(int srcLine, char const* message, CString const& a1 = CString::EmptyString,
              CString const& a2 = CString::EmptyString, CString const& a3 = CString::EmptyString) {
    return createErrorCode(0, SourcePath, srcLine, CString::EmptyString, message, a1, a2, a3);
}

// Plain ASCII ranges instead of isalpha keep the answer independent of the locale, and the int
// parameter takes characters of narrow and wide strings alike.
bool isAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

void CArguments::setArgs(int argc, char const* const* argv) {
    args.clear();
    // Starts at 1 because argv[0] is by convention the program's name; an argc of 0 or 1 leaves
    // the list empty.
    for (int i = 1; i < argc; ++i)
        args.add(CString()).assignUTF8(reinterpret_cast<unsigned char const*>(argv[i]));
}

// The order of these calls is the order in which the values must appear on the command line. An
// empty or repeated name is refused with false and changes nothing.
bool CArguments::addRequired(CString const& name, CArgType type, CString const& help) {
    if (name.isEmpty() || reqByName.findNode(name)) return false;
    auto* node = reqByName.insertNode(name);
    CReqArg& arg = node->value;
    // The name is a pointer to the map's own key, and reqArgs points at the map's own value, so
    // neither may move or be removed while this object is in use.
    arg.name = &node->key;
    arg.type = type;
    arg.help = help;
    reqArgs.add(&arg);
    return true;
}

CArguments::COptArg* CArguments::addOptional(CString const& shortName, CString const& longName, CArgType type,
                                             CString const& help, CString const& initialText) {
    // All refusals come before optArgs.add, so a null result leaves nothing half registered. At
    // least one name is needed, a short name is a single character, and the two must differ
    // because both go into the same map.
    if (shortName.isEmpty() && longName.isEmpty()) return nullptr;
    if (shortName.getLength() > 1 || shortName == longName) return nullptr;
    if ((!shortName.isEmpty() && optByName.findNode(shortName)) ||
        (!longName.isEmpty() && optByName.findNode(longName)))
        return nullptr;
    COptArg& opt = optArgs.add();
    opt.type = type;
    opt.help = help;
    // A bool without an initial text gets "false", since the default is parsed like a given value
    // and an empty text is no valid bool.
    opt.initialText = initialText.isEmpty() && type == ArgBool ? CString("false") : initialText;
    opt.valueText = opt.initialText;
    if (!shortName.isEmpty()) {
        // Both names lead to the same option, but each has a node of its own. checkArgs compares
        // the address of a node's key with shortName to tell which form a name is.
        auto* node = optByName.insertNode(shortName);
        node->value = &opt;
        opt.shortName = &node->key;
    }
    if (!longName.isEmpty()) {
        auto* node = optByName.insertNode(longName);
        node->value = &opt;
        opt.longName = &node->key;
    }
    return &opt;
}

CArguments::CReqArg const* CArguments::getRequired(CString const& name) const {
    auto* node = reqByName.findNode(name);
    return node ? &node->value : nullptr;
}

// Either name finds the option, without its dashes. The value is meaningful only after checkArgs
// has returned 0.
CArguments::COptArg const* CArguments::getOptional(CString const& name) const {
    auto* node = optByName.findNode(name);
    return node ? node->value : nullptr;
}

// One walk sorts the words into options and required arguments, then the texts are converted. Zero
// means that all values are set; showing the usage text also ends in an error code, one without
// message text, so the caller does not go on.
long CArguments::checkArgs() {
    if (reqArgs.count > 0 && args.count == 0) {
        printUsageInfo(false);
        printParagraph("Please specify --help or -h to get the command line information.", false, false);
        return createErrorCode(0, SourcePath, 19);
    }

    // position is the place on the command line as the user typed it, counted from 1 and used in
    // messages; i is the index in the shrinking list. For "-o out.txt in.wav", with a file option
    // o, in.wav ends at index 0 but position 3.
    int position = 1;
    int positional = 0;
    for (int i = 0; i < args.count;) {
        args[i] = args[i].trim();
        CString const arg = args[i];
        const CString where = CString::itos(position);

        // An empty word counts as a required argument, not as an option. Its type decides later
        // whether empty text is allowed.
        if (arg.isEmpty() || arg[0] != '-') {
            if (positional == reqArgs.count)
                return argError(
                    40,
                    "@zekstr_CArguments_check_TooManyArguments Too many arguments specified in the "
                    "command line at position %1.",
                    where);
            // This index stays valid although options are erased later: erasing happens at i or
            // behind it, and i has already moved past this word.
            reqArgs[positional]->index = i;
            reqArgs[positional]->position = position;
            ++positional;
            ++i;
            ++position;
            continue;
        }
        if (arg.getLength() == 1)
            return argError(
                52,
                "@zekstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at command "
                "line position %2.",
                arg, where);

        COptArg* opt = nullptr;
        CString const* usedName = nullptr;
        CString value;
        int consumed = 1;
        // Short form: one character after the dash is the name, and the remainder is the value, so
        // "-ofile" gives o the value "file". A bool takes no value here; "-v1" is an error.
        if (arg[1] != '-') {
            auto* node = optByName.findNode(arg.substr(1, 1));
            if (!node)
                return argError(
                    105,
                    "@zekstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" "
                    "specified at command line position %2.",
                    arg, where);
            opt = node->value;
            usedName = &node->key;
            const CString rest = arg.substr(2).trim();
            if (opt->type == ArgBool) {
                if (!rest.isEmpty())
                    return argError(141,
                                    "@zekstr_CArguments_check_UnexpectedArgValue Unexpected argument value "
                                    "specified in \"%1\" at command line position %2.",
                                    arg, where);
                value = "true";
            } else if (!rest.isEmpty()) {
                value = rest;
            } else if (i + 1 < args.count) {
                // The next word is taken whatever it starts with, so "-n -5" gives n the text
                // "-5". It is erased here so that the walk does not meet it as an argument of its
                // own.
                value = args[i + 1].trim();
                args.erase(i + 1);
                consumed = 2;
            } else {
                return argError(
                    127,
                    "@zekstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at "
                    "command line position %2.",
                    arg, where);
            }
        } else {
            const CString body = arg.substr(2);
            const int eq = body.findChar('=');
            auto* node = optByName.findNode((eq < 0 ? body : body.substr(0, eq)).trim());
            // A short name is refused after two dashes, as in "--o", and so is a long name that
            // also belongs to a required argument.
            if (!node || node->value->shortName == &node->key || reqByName.findNode(node->key))
                return argError(
                    82,
                    "@zekstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" "
                    "specified at command line position %2.",
                    arg, where);
            opt = node->value;
            usedName = &node->key;
            // The long form needs its value in the same word: "--out=a" is accepted, "--out a" is
            // not, and a second '=' as in "--out=a=b" is refused. Only a bool may leave the value
            // out, which means true.
            if ((eq >= 0 && body.findChar('=', eq + 1) >= 0) || (eq < 0 && opt->type != ArgBool))
                return argError(
                    90,
                    "@zekstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at "
                    "command line position %2.",
                    arg, where);
            value = eq < 0 ? CString("true") : body.substr(eq + 1).trim();
        }

        // A position other than -1 marks an option as already given, under either of its names.
        // After "-o a --out=b" the message names "o", the form used first.
        if (opt->position != -1)
            return argError(
                153,
                "@zekstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at "
                "command line position %2 is not allowed.",
                *opt->givenName, where);
        // Help works only when "h" or "help" was registered as an option, as an unknown name fails
        // above. It ends the walk at once, so mistakes further right are not reported.
        if (*usedName == "h" || *usedName == "help") {
            printUsageInfo(true);
            return createErrorCode(0, SourcePath, 160);
        }
        opt->givenName = usedName;
        opt->position = position;
        opt->valueText = value;
        // i is not advanced: after the erase it already points at the next word.
        args.erase(i);
        // A value given as the next argument takes a position of its own.
        position += consumed;
    }

    // Only required arguments are left in args now, and a surplus was refused in the walk. Past
    // this check each one has its index set.
    if (args.count < reqArgs.count)
        return argError(172,
                        "@zekstr_CArguments_check_NotEnoughArguments Not enough required arguments specified "
                        "in the command line.");

    for (CReqArg* req : reqArgs) {
        if (long err = parseArgValue(req->value, args[req->index], req->type, *req->name, req->position))
            return createErrorCode(err, SourcePath, 181);
    }
    // Options that were not given are parsed too, from their initial text and with position -1 in
    // messages. An omitted ArgFileName option without initial text therefore fails here, while
    // ArgFileNameOrEmpty passes.
    for (COptArg& opt : optArgs) {
        opt.value = CArgValueUnion{};
        opt.value.d = 0.0;
        CString const& name =
            opt.givenName ? *opt.givenName : (opt.shortName ? *opt.shortName : *opt.longName);
        if (long err = parseArgValue(opt.value, opt.valueText, opt.type, name, opt.position))
            return createErrorCode(err, SourcePath, 190);
    }
    return 0;
}

// Bool, int and double results go to out. For file, folder and identifier types the result is the
// text itself, which is why value is a reference: paths are normalised in place.
long CArguments::parseArgValue(CArgValueUnion& out, CString& value, CArgType type, CString const& name,
                               int position) {
    const CString where = CString::itos(position);
    switch (type) {
    case ArgFileName:
    case ArgFileNameOrEmpty:
    case ArgFolderName: {
        const int n = value.getLength();
        for (int k = 0; k < n; ++k) {
            if (value[k] < 31)
                return argError(
                    221,
                    "@zekstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at the "
                    "command line position %2 contains unallowed characters.",
                    name, where);
        }
        // Runs before the slash checks below, so that a trailing backslash is treated as a slash
        // too. The replacement keeps the length, and n stays right.
        for (int k = 0; k < n; ++k) {
            if (value[k] != '\\') continue;
            if (value.isWide())
                value.getWideCharPtr()[k] = L'/';
            else
                value.getCharPtr()[k] = '/';
        }
        if (type == ArgFileName && n == 0)
            return argError(
                234,
                "@zekstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified at "
                "the command line position %2 cannot be empty.",
                name, where);
        if (type != ArgFolderName && n > 0 && value[n - 1] == '/')
            return argError(
                245,
                "@zekstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified at "
                "the command line position %2 cannot end with a slash.",
                name, where);
        // A folder always ends in '/', so a file name can be appended directly: "tmp\out" becomes
        // "tmp/out/". An empty folder stays empty instead of turning into the root folder.
        if (type == ArgFolderName && n > 0 && value[n - 1] != '/') value += '/';
        return 0;
    }
    case ArgCIdent: {
        const int n = value.getLength();
        if (n == 0)
            return argError(
                265,
                "@zekstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the command "
                "line position %2 contains an empty C identifier.",
                name, where);
        // Digits are allowed only after the first character: "_a1" passes, "1a" does not.
        if (!isAsciiLetter(value[0]) && value[0] != '_')
            return argError(
                283,
                "@zekstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in the "
                "\"%2\" argument at the command line position %3 cannot begin with a non-alpha "
                "character.",
                value, name, where);
        for (int k = 1; k < n; ++k) {
            const int c = value[k];
            if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_')
                return argError(
                    292,
                    "@zekstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" specified in "
                    "the \"%2\" argument at the command line position %3 contains unallowed "
                    "character(s).",
                    value, name, where);
        }
        return 0;
    }
    case ArgBool: {
        // Case does not matter, so "TRUE" is accepted; words such as "yes" or "on" are errors.
        const CString lower = value.tolower();
        if (lower == "0" || lower == "false") {
            out.b = false;
            return 0;
        }
        if (lower == "1" || lower == "true") {
            out.b = true;
            return 0;
        }
        out.b = false;
        return argError(
            309,
            "@zekstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean value \"%2\" "
            "specified at the command line position %3.",
            name, value, where);
    }
    case ArgInt: {
        bool ok = false;
        // The converter must match the string's storage, narrow or wide. On failure the output is
        // set to 0 before the error is returned.
        const int v = value.isWide() ? CString::stoiInner(value.getWideCharPtr(), &ok)
                                     : CString::stoiInner(value.getCharPtr(), &ok);
        out.i = ok ? v : 0;
        if (ok) return 0;
        return argError(
            324,
            "@zekstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value \"%2\" "
            "specified at the command line position %3.",
            name, value, where);
    }
    case ArgDouble: {
        bool ok = false;
        const double v = value.isWide() ? CString::stofInner(value.getWideCharPtr(), &ok)
                                        : CString::stofInner(value.getCharPtr(), &ok);
        out.d = ok ? v : 0.0;
        if (ok) return 0;
        return argError(
            339,
            "@zekstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating point "
            "value \"%2\" specified at the command line position %3.",
            name, value, where);
    }
    default:
        return 0;
    }
}

// column is the width used so far on the line, and its sign carries one more fact: negative means
// that the last word ended in a full stop, so the next gets two spaces. From -20, a word of 4
// characters is printed after two spaces and leaves 26.
void CArguments::printWord(CString const& word, int& column, bool indent) {
    const int length = word.getLength();
    if (length == 0) return;
    int gap = 0;
    if (column < 0) {
        column = -column;
        gap = 2;
    } else if (column > 0) {
        gap = 1;
    }
    const auto utf8 = word.convertToUTF8();
    char const* text = reinterpret_cast<char const*>(utf8.data);
    // A line holds at most 79 characters: at column 70 with a gap of 1, a word of 8 still fits and
    // one of 9 wraps. The gap is dropped on wrapping.
    if (column + gap + length >= LineWidth) {
        if (indent) {
            std::printf("\n  %s", text);
            // The remainder covers words longer than a line: 95 characters plus the indent of 2
            // leave column 17.
            column = (length + 2) % LineWidth;
        } else {
            std::printf("\n%s", text);
            column = length % LineWidth;
        }
    } else {
        std::printf(gap == 2 ? "  %s" : (gap == 1 ? " %s" : "%s"), text);
        column += gap + length;
    }
    if (word[length - 1] == '.') column = -column;
}

// Each paragraph starts at column 0, and the indent applies to wrapped lines only, giving a
// hanging indent.
void CArguments::printParagraph(CString const& text, bool indent, bool blankLine) {
    CStringList words;
    text.split(words, ' ', true, true);
    int column = 0;
    for (CString const& word : words)
        printWord(word, column, indent);
    std::printf(blankLine ? "\n\n" : "\n");
}

void CArguments::printUsageInfo(bool full) {
    CString const& path = CSystem::AppModuleName;
    const CString module = path.substr(path.rfindChar('/') + 1);

    int column = 0;
    printWord(module, column, false);
    printWord(CString("(") + buildDate + ")", column, false);
    CStringList words;
    CString("Copyright (C)").split(words, ' ', true, true);
    // Takes the text from index 7 on, which for a date laid out as "Mmm dd yyyy" is the year. A
    // shorter text adds an empty word, which printWord skips.
    words.add(buildDate.getLength() > 7 ? buildDate.substr(7) : CString());
    CSystem::AppAuthor.split(words, ' ', true, false);
    for (CString const& word : words)
        printWord(word, column, false);
    std::printf("\n\n");

    // The line breaks were printed directly, past printWord, so the counter has to be reset by
    // hand.
    column = 0;
    printWord("Usage:", column, true);
    printWord(module, column, true);
    for (CReqArg const* req : reqArgs)
        printWord(CString("<") + *req->name + ">", column, true);
    // The hint appears from two options on; a single registered option is not announced here.
    if (optArgs.count > 1) printWord("[options]", column, true);
    std::printf("\n\n");
    printParagraph(description, false, true);
    // The short form ends after the description; checkArgs uses it when required arguments exist
    // but the command line is empty.
    if (!full) return;

    if (reqArgs.count > 0) {
        printParagraph(
            reqArgs.count == 1
                ? CString("* Required argument:")
                : CString("* Required arguments (should be defined in a strict left-to-right order):"),
            false, false);
        for (CReqArg const* req : reqArgs)
            printParagraph(req->help, true, false);
        std::printf("\n");
    }
    printParagraph("* Optional arguments (can be defined anywhere in the command line):", false, false);
    for (COptArg const& opt : optArgs)
        printParagraph(opt.help, true, false);
}

} // namespace zek
