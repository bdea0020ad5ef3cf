# vastreme-screensaver as the user runs it: it makes ~/.xscreensaver when
# there is none, leaves it alone when the mode is listed, edits a linked file
# where it points and keeps its permissions (a dangling link gets the file it
# names), refuses what it cannot edit (a folder, a FIFO) with one sentence
# and status 1 leaving the file as it was, and rejects a bad argument with
# one line and status 2. The bytes of each edit are the unit tests'
# (saver_programs_test.cpp); this is the file around them.
source "$2/tests/process/lib.sh"

command="$(dirname "$APP")/vastreme-screensaver"
[[ -x $command ]] || { fail "no $command"; finish; }
home="$WORK/home"
mkdir -p "$home"
saver() { HOME="$home" "$command" "$@" >"$WORK/stdout" 2>"$WORK/stderr"; }
line='  GL:   "3D Vastreme"   vastreme --root   \n\'

# No file: a minimal one holding the entry, made with the umask's permissions.
(umask 027 && saver) || fail "could not make ~/.xscreensaver: status $?"
grep -qxF "$line" "$home/.xscreensaver" || fail "the made file lacks the entry: $(cat "$home/.xscreensaver")"
expect_eq "$(stat -c %a "$home/.xscreensaver")" 640 "permissions of the made file (umask 027)"
expect_eq "$(cat "$WORK/stdout")" "vastreme-screensaver: made $home/.xscreensaver, listing 3D Vastreme" \
    "what it says when it makes the file"

# Listed already: the very same file, not rewritten (same inode).
inode=$(stat -c %i "$home/.xscreensaver")
cp "$home/.xscreensaver" "$WORK/made"
saver || fail "second run: status $?"
cmp -s "$home/.xscreensaver" "$WORK/made" || fail "the second run changed the file"
expect_eq "$(stat -c %i "$home/.xscreensaver")" "$inode" "inode after the second run"
[[ $(cat "$WORK/stdout") == *"already listed"* ]] || fail "second run said: $(cat "$WORK/stdout")"

# A linked file (as dotfile managers keep it) is edited where it points; the
# link stays a link and the file keeps its permissions.
mkdir -p "$WORK/dotfiles"
printf 'mode:\t\tone\nselected:\t3\n' >"$WORK/dotfiles/xscreensaver"
chmod 600 "$WORK/dotfiles/xscreensaver"
rm "$home/.xscreensaver"
ln -s "$WORK/dotfiles/xscreensaver" "$home/.xscreensaver"
saver || fail "linked file: status $?"
[[ -L $home/.xscreensaver ]] || fail "the link was replaced by a file"
expect_eq "$(head -2 "$WORK/dotfiles/xscreensaver")" "$(printf 'mode:\t\tone\nselected:\t3')" \
    "the user's settings in the linked file"
grep -qxF "$line" "$WORK/dotfiles/xscreensaver" || fail "the linked file lacks the entry"
expect_eq "$(stat -c %a "$WORK/dotfiles/xscreensaver")" 600 "permissions kept"
saver --remove || fail "--remove: status $?"
expect_eq "$(cat "$WORK/dotfiles/xscreensaver")" "$(printf 'mode:\t\tone\nselected:\t3\nprograms:\t\t\t\t\t\t\t\t      \\\n')" \
    "the linked file after --remove"
saver --remove || fail "--remove when not listed: status $?"
[[ $(cat "$WORK/stdout") == *"not listed"* ]] || fail "--remove when not listed said: $(cat "$WORK/stdout")"
rm "$home/.xscreensaver"
# A link to no file yet (a dotfile manager's, relative, through a second
# link) gets the file it names, and stays a link.
ln -s ../dotfiles/next "$home/.xscreensaver"
ln -s new "$WORK/dotfiles/next"
saver || fail "dangling link: status $?"
[[ -L $home/.xscreensaver && -L $WORK/dotfiles/next ]] || fail "a dangling link was replaced by a file"
grep -qxF "$line" "$WORK/dotfiles/new" || fail "the file the links name lacks the entry"
expect_eq "$(cat "$WORK/stdout")" "vastreme-screensaver: made $WORK/dotfiles/new, listing 3D Vastreme" \
    "what it says when it makes the file a link names"
rm "$home/.xscreensaver"

# What it cannot edit: one sentence naming the file, status 1, nothing changed
# and no temporary file left behind.
refused() { # what | expected words
    local status
    saver
    status=$?
    expect_eq "$status" 1 "$1: exit status"
    expect_eq "$(wc -l <"$WORK/stderr")" 1 "$1: lines on standard error"
    [[ $(cat "$WORK/stderr") == "vastreme-screensaver: "*"$2"* ]] ||
        fail "$1: said '$(cat "$WORK/stderr")', expected the words '$2'"
    ls -A "$home" | grep -q vastreme- && fail "$1: a temporary file was left: $(ls -A "$home")"
}
printf 'programs: \\\r\n  maze --root \\n\\\r\n\r\n' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$WORK/crlf"
refused "CR LF line ends" "$home/.xscreensaver' has CR LF line ends"
cmp -s "$home/.xscreensaver" "$WORK/crlf" || fail "the CR LF file was changed"
rm "$home/.xscreensaver"
mkdir "$home/.xscreensaver"
refused "a folder" "cannot read '$home/.xscreensaver': Is a directory"
rmdir "$home/.xscreensaver"
mkfifo "$home/.xscreensaver"
refused "a FIFO" "'$home/.xscreensaver' is not a regular file"
[[ -p $home/.xscreensaver ]] || fail "the FIFO was replaced"
rm "$home/.xscreensaver"
# A home whose folder takes no new file, even from root: a temporary file
# cannot be made there, so the old file stays whole.
HOME=/proc/self/fdinfo "$command" >"$WORK/stdout" 2>"$WORK/stderr"
expect_eq "$?" 1 "unwritable home: exit status"
[[ $(cat "$WORK/stderr") == "vastreme-screensaver: cannot write '/proc/self/fdinfo/.xscreensaver': "* ]] ||
    fail "unwritable home said: $(cat "$WORK/stderr")"

# Arguments.
for bad in --frobnicate -r extra; do
    saver "$bad"
    expect_eq "$?" 2 "'$bad': exit status"
    expect_eq "$(wc -l <"$WORK/stderr")" 1 "'$bad': lines on standard error"
    [[ $(cat "$WORK/stderr") == *"'$bad'"* ]] || fail "'$bad' is not named: $(cat "$WORK/stderr")"
done
[[ ! -e $home/.xscreensaver ]] || fail "a bad argument made the file"
saver --help || fail "--help: status $?"
[[ $(head -1 "$WORK/stdout") == "Usage: vastreme-screensaver [--remove]" ]] ||
    fail "--help's synopsis: $(head -1 "$WORK/stdout")"
finish
