# Turns a C header's doc comments into a section 3 man page.
#   awk -v output=PAGE -v page=NAME -v version=VERSION -v summary=TEXT -v include=FILE \
#       -v pkg=PKGCONFIG -v cmake_package=PACKAGE -v cmake_target=TARGET \
#       -v examples=DIR -v see_also=TEXT -f header_man_page.awk HEADER
#
# What it reads: the header's first comment is the page's description. Every
# other comment that stands right above code (no blank line between) documents
# that code, up to the next blank line or comment: a group. A group that
# declares a function goes under FUNCTIONS, headed by the functions' names;
# any other (types, constants) under TYPES AND CONSTANTS, headed by the names
# it defines. Include guards, includes, pragmas, extern "C" and the size
# checks are left out.
#
# In a comment, a blank line starts a new paragraph, and a line that begins
# with "Returns:", "PIN:", "Errors:", "Threads:" or, above a function, the
# name of one of its parameters and a colon ("handle: ...") starts an item
# labelled with that word; its text runs to the next item or paragraph.
# Plain POSIX awk (mawk and gawk).

function roff(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    return text
}

# A line of text that roff would take for a request if it began with . or '.
function text_line(text) {
    text = roff(text)
    if (text ~ /^[.']/)
        text = "\\&" text
    return text
}

function strip_comment_line(line) {
    sub(/^[ \t]*\/\*+[ \t]?/, "", line)
    sub(/^[ \t]*\*+\/[ \t]*$/, "", line)
    sub(/^[ \t]*\*[ \t]?/, "", line)
    sub(/[ \t]*\*+\/[ \t]*$/, "", line)
    return line
}

# Lines outside every group.
function skipped(line) {
    return line ~ /^#[ \t]*(if|ifdef|ifndef|else|elif|endif|include|pragma|undef)/ ||
           line ~ /^#[ \t]*define[ \t]+[A-Z0-9_]*_H[ \t]*$/ ||
           line ~ /^#[ \t]*define[ \t]+[A-Z0-9_]*SIZE_CHECK/ ||
           line ~ /^[A-Z0-9_]*SIZE_CHECK\(/ ||
           line ~ /^extern "C"/ || line ~ /^}[ \t]*$/
}

function end_group() {
    if (in_group)
        groups++
    in_group = 0
}

# The name a code line declares or defines, "" for none.
function declared_function(line, name) {
    if (line !~ /^[A-Za-z_]/ || line ~ /^(typedef|struct|union|enum)[ \t]/)
        return ""
    if (!match(line, /[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/))
        return ""
    name = substr(line, RSTART, RLENGTH)
    sub(/[ \t]*\($/, "", name)
    return name
}

function defined_name(line, name) {
    if (match(line, /^#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*/)) {
        name = substr(line, RSTART, RLENGTH)
        sub(/^#[ \t]*define[ \t]+/, "", name)
        return name
    }
    if (match(line, /^typedef[ \t].*[ \t*(]+[A-Za-z_][A-Za-z0-9_]*[ \t)]*(\(.*\))?;/)) {
        name = line
        sub(/[ \t]*;.*$/, "", name)
        if (name ~ /\)[ \t]*\(/) {
            sub(/\)[ \t]*\(.*$/, "", name) # a function pointer type: typedef r (*name)(...)
        }
        sub(/^.*[ \t*(]/, "", name)
        return name
    }
    if (match(line, /^(struct|union|enum)[ \t]+[A-Za-z_][A-Za-z0-9_]*/)) {
        name = substr(line, RSTART, RLENGTH)
        sub(/^[a-z]+[ \t]+/, "", name)
        return name
    }
    return ""
}

function add_name(g, name) {
    if (name == "" || ((g, name) in named))
        return
    named[g, name] = 1
    names[g] = names[g] == "" ? name : names[g] ", " name
    name_count[g]++
    last_name[g] = name
    if (name_count[g] == 1)
        first_name[g] = name
}

function code_line(line, name) {
    if (!in_group) {
        in_group = 1
        doc[groups] = pending
        names[groups] = ""
        code[groups] = ""
        is_function[groups] = 0
        pending = ""
    }
    code[groups] = code[groups] line "\n"
    name = declared_function(line)
    if (name != "") {
        if (!is_function[groups]) {
            # Functions head a group by themselves, ahead of its types.
            names[groups] = ""
            name_count[groups] = 0
        }
        is_function[groups] = 1
        add_name(groups, name)
    } else if (!is_function[groups]) {
        add_name(groups, defined_name(line))
    }
}

# The words that may label an item of a group's comment: the fixed ones and
# the names of the parameters its code declares, in labels[].
function find_labels(text, rest, list, pieces, n, i, piece, label) {
    split("", labels)
    for (label in fixed_labels)
        labels[label] = 1
    rest = text
    gsub(/\/\*[^*]*\*+([^\/*][^*]*\*+)*\//, " ", rest)
    gsub(/\n/, " ", rest)
    while (match(rest, /\([^()]*\)/)) {
        list = substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
        n = split(list, pieces, ",")
        for (i = 1; i <= n; i++) {
            piece = pieces[i]
            sub(/[ \t]*(\[[^]]*\])?[ \t]*$/, "", piece)
            if (match(piece, /[A-Za-z_][A-Za-z0-9_]*$/))
                labels[substr(piece, RSTART, RLENGTH)] = 1
        }
    }
}

# The comment's text as roff: paragraphs and labelled items.
function doc_roff(text, lines, n, i, line, out, label, fresh) {
    n = split(text, lines, "\n")
    out = ""
    fresh = 1
    for (i = 1; i <= n; i++) {
        line = lines[i]
        if (line ~ /^[ \t]*$/) {
            fresh = 1
            continue
        }
        label = ""
        if (match(line, /^[A-Za-z_][A-Za-z0-9_]*: /))
            label = substr(line, 1, RLENGTH - 2)
        if (label != "" && label in labels) {
            # Parameters in italics, the fixed labels in bold.
            out = out ".TP\n" (label in fixed_labels ? ".B " : ".I ") roff(label) "\n"
            line = substr(line, RLENGTH + 1)
            fresh = 0
        } else if (fresh) {
            out = out ".PP\n"
            fresh = 0
        }
        out = out text_line(line) "\n"
    }
    return out
}

function heading(g) {
    if (is_function[g] || name_count[g] <= 3)
        return names[g]
    return first_name[g] ", ... " last_name[g]
}

function print_groups(want_functions, g) {
    for (g = 0; g < groups; g++) {
        if (is_function[g] != want_functions || names[g] == "")
            continue
        print ".SS \"" roff(heading(g)) "\"" > page_file
        print ".PP" > page_file
        print ".EX" > page_file
        printf "%s", code_roff(code[g]) > page_file
        print ".EE" > page_file
        find_labels(want_functions ? code[g] : "")
        printf "%s", doc_roff(doc[g]) > page_file
    }
}

function code_roff(text, lines, n, i, out) {
    n = split(text, lines, "\n")
    out = ""
    for (i = 1; i < n; i++)
        out = out text_line(lines[i]) "\n"
    return out
}

BEGIN {
    page_file = output == "" ? "/dev/stdout" : output
    split("Returns PIN Errors Threads", fixed)
    for (i in fixed)
        fixed_labels[fixed[i]] = 1
    groups = 0
    in_group = 0
    in_comment = 0
    in_code_comment = 0
    in_inline_body = 0
    pending = ""
    description = ""
    comments_seen = 0
}

{
    line = $0
    sub(/\r$/, "", line)
}

in_comment {
    comment = comment "\n" strip_comment_line(line)
    if (line ~ /\*\//) {
        in_comment = 0
        finish_comment()
    }
    next
}

# An inline function's body is not part of its declaration.
in_inline_body {
    if (line ~ /^}/)
        in_inline_body = 0
    next
}

in_code_comment {
    code[groups] = code[groups] line "\n"
    if (line ~ /\*\//)
        in_code_comment = 0
    next
}

/^[ \t]*\/\*/ {
    end_group()
    comment = strip_comment_line(line)
    if (line ~ /\*\/[ \t]*$/) {
        finish_comment()
    } else {
        in_comment = 1
    }
    next
}

/^[ \t]*$/ {
    end_group()
    # A comment that a blank line parts from the code documents none of it.
    pending = ""
    next
}

{
    if (skipped(line)) {
        end_group()
        pending = ""
        next
    }
    if (declared_function(line) != "" && line ~ /\)[ \t]*\{[ \t]*$/) {
        sub(/[ \t]*\{[ \t]*$/, ";", line)
        in_inline_body = 1
    }
    code_line(line)
    # A trailing comment that goes on over more lines belongs to the code.
    if (line ~ /\/\*/ && line !~ /\/\*.*\*\//)
        in_code_comment = 1
}

function finish_comment() {
    if (comments_seen++ == 0) {
        description = comment
        pending = ""
    } else {
        pending = comment
    }
}

END {
    end_group()
    print ".\\\" Made from " include " by header_man_page.awk; edit the header, not this page." > page_file
    print ".TH " toupper(page) " 3 \"\" \"" roff(version) "\" \"" roff(summary) "\"" > page_file
    print ".SH NAME" > page_file
    print roff(page) " \\- " roff(summary) > page_file
    print ".SH SYNOPSIS" > page_file
    print ".nf" > page_file
    print ".B #include <" include ">" > page_file
    print ".PP" > page_file
    print "cc prog.c $(pkg\\-config \\-\\-cflags \\-\\-libs " roff(pkg) ")" > page_file
    print ".PP" > page_file
    print "find_package(" roff(cmake_package) " REQUIRED)" > page_file
    print "target_link_libraries(prog PRIVATE " roff(cmake_target) ")" > page_file
    print ".fi" > page_file
    print ".SH DESCRIPTION" > page_file
    find_labels("")
    printf "%s", doc_roff(description) > page_file
    print ".SH FUNCTIONS" > page_file
    print_groups(1)
    print ".SH TYPES AND CONSTANTS" > page_file
    print_groups(0)
    if (examples != "") {
        print ".SH EXAMPLES" > page_file
        print ".PP" > page_file
        print "A complete program, with its build files and a README, is installed in" > page_file
        print ".IR " roff(examples) "." > page_file
    }
    if (see_also != "") {
        print ".SH SEE ALSO" > page_file
        print roff(see_also) > page_file
    }
}
