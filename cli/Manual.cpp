/*
 * Builds the seekwright(1) manual page as one roff string. The printing options come from the
 * front-end table and every find parameter comes from the terminology rows, so the page follows
 * those tables. Small helpers escape free text for roff, render options in bold with minus signs,
 * and emit tagged paragraphs. ManPage strings them together in section order, around fixed text
 * for the synopsis, commands, values, exit status and examples.
 */
#include "cli/Manual.h"

#include "cli/FrontEndOptions.h"
#include "cli/Options.h"
#include "params/Terminology.h"

namespace {

// Text for roff: a backslash is \e, and a line may not begin with a control
// character ('.' or '\'').
std::string Roff(std::string_view text) {
    // A backslash becomes roff's \e escape, so it prints as a backslash instead of starting an
    // escape of its own; all other characters pass unchanged.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    // Only the first character of the whole text is checked: the zero-width \& keeps a leading '.'
    // or '\'' from being read as a request, e.g. ".hidden" becomes "\&.hidden".
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// An option as roff shows it: bold, with its dashes as minus signs.
std::string RoffOption(std::string_view option) {
    std::string out = "\\fB";
    // Each '-' becomes \- so man prints a minus sign rather than a hyphen, e.g. "--all-volumes"
    // turns into \fB\-\-all\-volumes\fR.
    for (char c : option) {
        if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out + "\\fR";
}

std::string RoffTagged(const std::string& tag, std::string_view description) {
    // The tag is written as given, because callers build it from roff escapes already; only the
    // description goes through Roff.
    return ".TP\n" + tag + "\n" + Roff(description) + "\n";
}

std::string RowTag(const ParameterTerm& term) {
    std::string tag;
    // Built like the help's option column: the short letter first when the row has one, then
    // --[no-] for a yes/no row, or the long option with its italic argument name.
    if (term.shortOption != 0) tag += RoffOption(std::string("-") + term.shortOption) + ", ";
    if (term.value == TermValue::kBoolean) {
        tag += RoffOption(std::string("--[no-]") + term.option);
    } else {
        tag += RoffOption(std::string("--") + term.option) + " \\fI" + OptionArgumentName(term) +
               "\\fR";
    }
    return tag;
}

std::string Words(std::span<const EnumeratorTerm> table, bool shortWords) {
    std::string words;
    for (const EnumeratorTerm& term : table) {
        words += words.empty() ? "" : " ";
        // With shortWords a term's short name is used when it has one, otherwise its name in
        // dashed form; terms are joined by single blanks.
        words += shortWords && term.shortName != nullptr ? std::string(term.shortName)
                                                         : DashedOption(term.name);
    }
    return words;
}

}  // namespace

std::string ManPage(std::string_view version) {
    // The .TH date field is left empty, and the version goes in the source field.
    std::string page =
        ".TH SEEKWRIGHT 1 \"\" \"seekwright " + std::string(version) +
        "\" \"User Commands\"\n"
        ".SH NAME\n"
        "seekwright \\- find files and folders by name and by their Mac metadata\n"
        ".SH SYNOPSIS\n"
        ".B seekwright find\n"
        "[\\fB\\-\\-app\\fR] [\\fIOPTION\\fR]... [\\fIFOLDER\\fR]...\n"
        ".br\n"
        ".B seekwright send\n"
        "[\\fB\\-\\-app\\fR [\\fB\\-\\-no\\-reply\\fR]] \\fICLASS ID BUILD-STRING\\fR\n"
        ".br\n"
        ".B seekwright app\n"
        "[\\fB\\-\\-headless\\fR]\n"
        ".br\n"
        ".B seekwright quit\n"
        ".br\n"
        ".B seekwright\n"
        "\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
        ".SH DESCRIPTION\n"
        "\\fBseekwright find\\fR searches the contents of each \\fIFOLDER\\fR and "
        "prints the matching items, one per line, as POSIX paths. It judges items "
        "by name, file type, creator, kind, label, size, dates, version, comments "
        "and visibility, reading the Mac metadata that Linux tools keep beside "
        "files (extended attributes and AppleDouble files).\n"
        ".PP\n"
        "Every option of find but the printing options below is a parameter of "
        "the find command; scripts send the same parameters over the D-Bus "
        "session bus (\\fBorg.seekwright.Seekwright1\\fR). A parameter is sent "
        "only when its option is given. An option may also be written as its "
        "parameter's name with dashes (\\fB\\-\\-maximum\\-matches\\fR), and a yes/no option takes "
        "\\fB=true\\fR or \\fB=false\\fR.\n"
        ".SH COMMANDS\n";
    page += RoffTagged("\\fBfind\\fR", "search folders and print the matches");
    page += RoffTagged("\\fBsend\\fR",
                       "send any event written in the build-string syntax and print the reply "
                       "in that syntax");
    page += RoffTagged("\\fBapp\\fR",
                       "run the application, answering scripts on the D-Bus "
                       "session bus");
    page += RoffTagged("\\fBquit\\fR", "ask the running application to quit");
    page += ".SH OPTIONS\n.SS Printing\n";
    // Printing options come first, from the front-end table and in its order; a switch has no
    // argument part in its tag.
    for (const FrontEndOption& own : FindFrontEndOptions()) {
        std::string tag;
        if (own.shortOption != 0) tag += RoffOption(std::string("-") + own.shortOption) + ", ";
        tag += RoffOption(std::string("--") + own.option);
        if (own.argument != nullptr) tag += std::string(" \\fI") + own.argument + "\\fR";
        page += RoffTagged(tag, own.description);
    }
    bool first = true;
    TermGroup group{};
    // A subsection heading is written whenever a row's group differs from the previous row's, so
    // rows of one group share a heading only when they are adjacent.
    for (const ParameterTerm& term : FindParameterTerms()) {
        if (first || term.group != group) {
            page += std::string(".SS ") + TermGroupTitle(term.group) + "\n";
            group = term.group;
            first = false;
        }
        std::string description = term.description;
        if (term.extension) description += " (an extension of the classic find command)";
        page += RoffTagged(RowTag(term), description);
    }
    // FORM lists short names where forms have them and KIND lists dashed names, both read from the
    // terminology tables each time the page is written.
    page +=
        ".SH VALUES\n"
        "\\fITEXT\\fR, \\fICODE\\fR, \\fIFOLDER\\fR and \\fIDISK\\fR options may be repeated. "
        "\\fICODE\\fR is four characters. \\fIN\\fR is a whole number; a size may end in "
        "k, M or G. \\fIDATE\\fR is YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], local time unless it "
        "ends in Z or an offset. \\fILABEL\\fR is a number, 0 none, 1 orange, 2 red, 3 yellow, "
        "4 blue, 5 purple, 6 green, 7 gray, or a label's name.\n"
        ".PP\n"
        "\\fIFORM\\fR is one of: " +
        Words(ResultFormTerms(), true) +
        " (posix by default).\n"
        ".PP\n"
        "\\fIKIND\\fR is a four-character code or one of: " +
        Words(KindTerms(), false) +
        ".\n"
        ".SH EXIT STATUS\n"
        ".TP\n0\nthe command succeeded\n"
        ".TP\n1\na stop alert was raised, a folder could not be read or the output could "
        "not be written (the results found are still printed)\n"
        ".TP\n2\nusage error, or the command failed\n"
        ".TP\n130\nstopped with Control-C; the matches found so far are printed\n"
        ".SH FILES\n"
        ".TP\n\\fI$XDG_CONFIG_HOME/seekwright/labels\\fR\n"
        "the user's names for the labels, one \"orange = Urgent\" a line\n"
        ".SH EXAMPLES\n"
        ".nf\n"
        "seekwright find \\-r \\-\\-name\\-contains report ~/Documents\n"
        "seekwright find \\-r \\-\\-no\\-hidden \\-\\-kind\\-is application /srv/share\n"
        "seekwright find \\-r \\-\\-json \\-\\-label\\-is red ~/Documents\n"
        ".fi\n"
        ".SH SEE ALSO\n"
        "\\fBfind\\fR(1), \\fBgdbus\\fR(1)\n";
    return page;
}
