// SPDX-License-Identifier: MIT
#include "tools/shell_completion.h"

#include <cctype>

namespace tonvex {

namespace {

// The extensions media/ reads as music files, archives and playlists of them, as shell patterns
// (matched against lowercased names in bash).
const std::vector<std::string> kMusicExtensions = {"spc", "sp[0-9]", "dst", "rsn", "rar",
                                                   "zip", "7z",      "m3u", "m3u8"};

// The separator goes in front of each word once `out` has text, so "-o" and "--output" with "|"
// give "-o|--output", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words, const char* between) {
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : between) + word;
    return out;
}

// The function bash calls: a name of letters, digits and underscores.
std::string functionName(const std::string& program) {
    // "tonvex-render" becomes "_tonvex_render". The cast below matters because isalnum is
    // undefined for a negative char.
    std::string name = "_";
    for (char c : program)
        name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

// Helpers of the bash script: the word typed so far as the shell will pass it (quotes and
// backslashes taken away, nothing expanded), and names of files for it.
std::string bashHelpers(const std::string& f) {
    // Builds the alternatives of a bash case pattern, "*.spc|*.sp[0-9]|*.dst" and so on.
    std::string music;
    for (const std::string& extension : kMusicExtensions)
        music += (music.empty() ? "*." : "|*.") + extension;
    // Both helpers carry the program's own prefix, so that completions of several programs can
    // live in one shell. COMP_WORDS holds the word with its quotes, which compgen would take as
    // part of a file name, hence _dequote. In _files the third list, `others`, is offered only
    // when there are no folders and no music files; without the "music" argument every file that
    // is not a folder lands in the `music` list. "${f,,}" lowercases the name for the match.
    return f +
           "_dequote() {\n"
           "  local in=$1 out= quote= c i\n"
           "  for ((i = 0; i < ${#in}; i++)); do\n"
           "    c=${in:i:1}\n"
           "    if [[ $quote == \"'\" ]]; then\n"
           "      if [[ $c == \"'\" ]]; then quote=; else out+=$c; fi\n"
           "    elif [[ $c == '\\' ]]; then\n"
           "      ((i++)); out+=${in:i:1}\n"
           "    elif [[ -n $quote ]]; then\n"
           "      if [[ $c == '\"' ]]; then quote=; else out+=$c; fi\n"
           "    elif [[ $c == \"'\" || $c == '\"' ]]; then\n"
           "      quote=$c\n"
           "    else\n"
           "      out+=$c\n"
           "    fi\n"
           "  done\n"
           "  printf '%s' \"$out\"\n"
           "}\n" +
           f +
           "_files() { # WORD [music]: folders and music files first, else any file\n"
           "  local word f dirs=() music=() others=()\n"
           "  word=$(" +
           f +
           "_dequote \"$1\")\n"
           "  compopt -o filenames 2>/dev/null\n"
           "  while IFS= read -r f; do\n"
           "    if [[ -d $f ]]; then dirs+=(\"$f\")\n"
           "    elif [[ $2 == music ]]; then\n"
           "      case ${f,,} in " +
           music +
           ") music+=(\"$f\") ;; *) others+=(\"$f\") ;; esac\n"
           "    else music+=(\"$f\")\n"
           "    fi\n"
           "  done < <(compgen -f -- \"$word\")\n"
           "  COMPREPLY=(\"${dirs[@]}\" \"${music[@]}\")\n"
           "  ((${#COMPREPLY[@]})) || COMPREPLY=(\"${others[@]}\")\n"
           "}\n";
}

// Sorts the options by what follows them, then writes a function that looks first at the previous
// word: after an option that takes a value it completes the value and returns. An option without a
// value is in no group, so the word after it is completed like any other.
std::string bash(const std::string& program, const std::vector<CompletedOption>& options) {
    std::vector<std::string> all, files, free;
    std::string choices;
    for (const CompletedOption& o : options) {
        // The positional entry has no name to match; the final else of the script serves it.
        if (o.names.empty()) continue;
        all.insert(all.end(), o.names.begin(), o.names.end());
        const std::string names = joined(o.names, "|");
        // `names` is a case pattern such as "-o|--output". A Word option with a list gets its own
        // branch, with the words inside single quotes, so they must not contain one; the other two
        // groups share one branch each.
        if (o.value == CompletedOption::Value::File || o.value == CompletedOption::Value::Input)
            files.push_back(names);
        else if (o.value == CompletedOption::Value::Word && o.words.empty())
            free.push_back(names);
        else if (o.value == CompletedOption::Value::Word)
            choices += "    " + names + ") COMPREPLY=($(compgen -W '" + joined(o.words, " ") +
                       "' -- \"$cur\")); return ;;\n";
    }
    const std::string f = functionName(program);
    std::string script = "# bash completion for " + program + ", written by " + program +
                         " --shell-completion bash\n" + bashHelpers(f) + f + "() {\n" +
                         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                         "  case $prev in\n" +
                         choices;
    // An empty group must write no branch, because a case branch without a pattern is a syntax
    // error in bash. The same holds for `free`, whose branch returns without offering anything.
    if (!files.empty())
        script += "    " + joined(files, "|") + ") " + f + "_files \"$cur\"; return ;;\n";
    if (!free.empty()) script += "    " + joined(free, "|") + ") return ;;\n";
    script += "  esac\n"
              "  if [[ $cur == -* ]]; then\n"
              "    COMPREPLY=($(compgen -W '" +
              joined(all, " ") +
              "' -- \"$cur\"))\n"
              "  else\n"
              "    " +
              f +
              "_files \"$cur\" music\n"
              "  fi\n"
              "}\n"
              "complete -F " +
              f + " " + program + "\n";
    return script;
}

// Text inside one of zsh's _arguments option descriptions, itself inside single quotes.
std::string zshText(const std::string& text) {
    // A quote closes the quoted string, adds an escaped quote and opens it again: "song's" becomes
    // "song'\''s". Brackets and colons delimit the parts of an _arguments description, so they get
    // a backslash, as the backslash itself does.
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

// Gives the ":message:action" tail of an option's description, empty when the option takes no
// value.
std::string zshAction(const CompletedOption& o) {
    switch (o.value) {
    case CompletedOption::Value::None: return "";
    case CompletedOption::Value::File: return ":file:_files";
    case CompletedOption::Value::Input:
        // "(#i)" ignores case and "(-.)" keeps regular files, links to them included.
        return ":file:_files -g \"*.(#i)(" + joined(kMusicExtensions, "|") + ")(-.)\"";
    case CompletedOption::Value::Word:
        // An action of a single space tells zsh that a value is needed but that there is nothing
        // to offer.
        return ":value:" + (o.words.empty() ? std::string(" ") : "(" + joined(o.words, " ") + ")");
    }
    return "";
}

std::string zsh(const std::string& program, const std::vector<CompletedOption>& options) {
    std::string script = "#compdef " + program + "\n# zsh completion for " + program +
                         ", written by " + program + " --shell-completion zsh\n_arguments -s";
    for (const CompletedOption& o : options) {
        const std::string action = zshAction(o);
        if (o.names.empty()) {
            // The search from index 1 finds the second colon, so ":file:_files" leaves ":_files"
            // and the help takes the place of "file" as the message. A positional entry must
            // therefore have a value kind other than None, whose action has no colon to find.
            script += " \\\n  '*:" + zshText(o.help) + action.substr(action.find(':', 1)) + "'";
            continue;
        }
        const std::string help = "[" + zshText(o.help) + "]";
        // Braces around a single name would not expand in zsh, so this case is written without
        // them.
        if (o.names.size() == 1) {
            script += " \\\n  '" + o.names[0] + help + action + "'";
            continue;
        }
        // The braces stand outside the quotes, so the shell expands '(-o
        // --output)'{-o,--output}'[...]' into one description for each name. The list in
        // parentheses stops zsh offering either name once one is given.
        script += " \\\n  '(" + joined(o.names, " ") + ")'{" + joined(o.names, ",") + "}'" + help +
                  action + "'";
    }
    return script + "\n";
}

// A single-quoted fish word.
std::string fishWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Only these two characters need a backslash inside fish's single quotes.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string fish(const std::string& program, const std::vector<CompletedOption>& options) {
    std::string script = "# fish completion for " + program + ", written by " + program +
                         " --shell-completion fish\n";
    for (const CompletedOption& o : options) {
        if (o.names.empty()) continue; // fish offers files for the arguments itself
        std::string line = "complete -c " + program;
        // "--output" turns into "-l output" and "-o" into "-s o"; a name with one dash must be a
        // single letter.
        for (const std::string& name : o.names)
            line += (name.rfind("--", 0) == 0 ? " -l " + name.substr(2) : " -s " + name.substr(1));
        // "-x" requires a value and keeps file names out of the offer, while "-r -F" below
        // requires one and offers files.
        if (o.value == CompletedOption::Value::Word) line += " -x";
        if (!o.words.empty()) line += " -a " + fishWord(joined(o.words, " "));
        if (o.value == CompletedOption::Value::File || o.value == CompletedOption::Value::Input)
            line += " -r -F";
        script += line + " -d " + fishWord(o.help) + "\n";
    }
    return script;
}

} // namespace

std::string shellCompletion(const std::string& shell, const std::string& program,
                            const std::vector<CompletedOption>& options) {
    if (shell == "bash") return bash(program, options);
    if (shell == "zsh") return zsh(program, options);
    if (shell == "fish") return fish(program, options);
    return "";
}

} // namespace tonvex
