#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CString.h"

namespace zek {

// Kinds of argument values and how their text is checked and converted.
enum CArgType : int {
    ArgText = 0,            // any text, unchanged
    ArgFileName = 1,        // no control characters, '\' turned into '/', not empty, no trailing '/'
    ArgFileNameOrEmpty = 2, // as ArgFileName, may be empty
    ArgFolderName = 3,      // as ArgFileNameOrEmpty, '/' appended when missing
    ArgCIdent = 4,          // a C identifier
    ArgBool = 5,            // "0"/"false", "1"/"true", any case; an optional one is a flag
    ArgInt = 6,             // an integer as stoiInner reads it
    ArgDouble = 7           // a number as stofInner reads it
};

// One converted value of an argument's type.
union CArgValueUnion {
    bool b;
    int i;
    double d;
};

// Command-line parser of the framework's stand-alone tools: required arguments
// by position, optional ones by short ("-o value", "-ovalue") or long
// ("--name=value") name anywhere, typed values, and a usage printer that wraps
// at 80 columns. The caller fills args, description and buildDate and defines
// the arguments (including the help option "h"/"help"), then calls checkArgs
// once. Owns its definitions; used by one thread.
class CArguments : public CCheckedObject {
public:
    struct CReqArg {
        int index = 0;                 // its place among the positional arguments
        CString const* name = nullptr; // the key in reqByName
        CArgType type = ArgText;
        CString help;
        int position = -1; // command-line position, for messages
        CArgValueUnion value{};
    };

    struct COptArg {
        CString const* longName = nullptr;  // its long-name key in optByName, if any
        CString const* shortName = nullptr; // its short-name key in optByName, if any
        CArgType type = ArgText;
        CString help;
        CString initialText;                // the value text it was defined with
        CString valueText;                  // given on the command line, else initialText
        CString const* givenName = nullptr; // the name it was given under
        int position = -1;                  // command-line position; -1 while not given
        CArgValueUnion value{};
    };

    CStructArray<CString, 32> args; // arguments to check; options are removed while checking
    CString description;            // printed under the usage line
    CString buildDate;              // "Mmm dd yyyy": the year starts at index 7
    CMap<CString, CReqArg> reqByName;
    CArray<CReqArg*, 32> reqArgs; // in command-line order, pointing into reqByName
    CStructArray<COptArg, 32> optArgs;
    CMap<CString, COptArg*> optByName; // short and long names

    CArguments() = default;
    CArguments(CArguments const&) = delete;
    CArguments& operator=(CArguments const&) = delete;

    // Fills args from a main() argument vector (UTF-8), skipping the program name.
    void setArgs(int argc, char const* const* argv);
    // Defines the next required argument; false when the name is taken.
    bool addRequired(CString const& name, CArgType type, CString const& help);
    // Defines an optional argument by a one-character short name and/or a long
    // name (either may be empty); an empty initial text of a flag is "false".
    // Null when a name is taken or both are empty.
    COptArg* addOptional(CString const& shortName, CString const& longName, CArgType type,
                         CString const& help, CString const& initialText = CString::EmptyString);

    CReqArg const* getRequired(CString const& name) const;
    COptArg const* getOptional(CString const& name) const;
    // The positional text of a required argument after checkArgs.
    CString const& getRequiredText(CReqArg const& arg) const { return args[arg.index]; }

    long checkArgs();
    static long parseArgValue(CArgValueUnion& out, CString& value, CArgType type, CString const& name,
                              int position);

    void printUsageInfo(bool full);
    static void printParagraph(CString const& text, bool indent, bool blankLine);
    // column: characters printed on the line; negative after a sentence's end.
    static void printWord(CString const& word, int& column, bool indent);
};

} // namespace zek
