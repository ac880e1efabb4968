// SPDX-License-Identifier: MIT
#include "tools/shell_completion.h"

#include <cctype>

namespace tonvex {

namespace {

std::string joined(const std::vector<std::string>& words, const char* between) {
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : between) + word;
    return out;
}

// The function bash calls: a name of letters, digits and underscores.
std::string functionName(const std::string& program) {
    std::string name = "_";
    for (char c : program)
        name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

std::string bash(const std::string& program, const std::vector<CompletedOption>& options) {
    std::vector<std::string> all, files, free;
    std::string choices;
    for (const CompletedOption& o : options) {
        if (o.names.empty()) continue;
        all.insert(all.end(), o.names.begin(), o.names.end());
        const std::string names = joined(o.names, "|");
        if (o.value == CompletedOption::Value::File)
            files.push_back(names);
        else if (o.value == CompletedOption::Value::Word && o.words.empty())
            free.push_back(names);
        else if (o.value == CompletedOption::Value::Word)
            choices += "    " + names + ") COMPREPLY=($(compgen -W '" + joined(o.words, " ") +
                       "' -- \"$cur\")); return ;;\n";
    }
    const std::string f = functionName(program);
    std::string script = "# bash completion for " + program + ", written by " + program +
                         " --shell-completion bash\n" + f + "() {\n" +
                         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                         "  case $prev in\n" +
                         choices;
    if (!files.empty())
        script += "    " + joined(files, "|") +
                  ") compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); "
                  "return ;;\n";
    if (!free.empty()) script += "    " + joined(free, "|") + ") return ;;\n";
    script += "  esac\n"
              "  if [[ $cur == -* ]]; then\n"
              "    COMPREPLY=($(compgen -W '" +
              joined(all, " ") +
              "' -- \"$cur\"))\n"
              "  else\n"
              "    compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "  fi\n"
              "}\n"
              "complete -F " +
              f + " " + program + "\n";
    return script;
}

// Text inside one of zsh's _arguments option descriptions, itself inside single quotes.
std::string zshText(const std::string& text) {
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

std::string zsh(const std::string& program, const std::vector<CompletedOption>& options) {
    std::string script = "#compdef " + program + "\n# zsh completion for " + program +
                         ", written by " + program + " --shell-completion zsh\n_arguments -s";
    for (const CompletedOption& o : options) {
        std::string action;
        if (o.value == CompletedOption::Value::File) action = ":file:_files";
        if (o.value == CompletedOption::Value::Word)
            action =
                ":value:" + (o.words.empty() ? std::string(" ") : "(" + joined(o.words, " ") + ")");
        if (o.names.empty()) {
            script += " \\\n  '*:" + zshText(o.help) + ":_files'";
            continue;
        }
        const std::string help = "[" + zshText(o.help) + "]";
        if (o.names.size() == 1) {
            script += " \\\n  '" + o.names[0] + help + action + "'";
            continue;
        }
        script += " \\\n  '(" + joined(o.names, " ") + ")'{" + joined(o.names, ",") + "}'" + help +
                  action + "'";
    }
    return script + "\n";
}

} // namespace

std::string shellCompletion(const std::string& shell, const std::string& program,
                            const std::vector<CompletedOption>& options) {
    if (shell == "bash") return bash(program, options);
    if (shell == "zsh") return zsh(program, options);
    return "";
}

} // namespace tonvex
