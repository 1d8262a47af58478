# Key files made by a run of the applet itself: alice, Bob, CAROL and j.doe,
# each with an organization of its own. CAROL's file is then renamed to
# CAROL.KEY, as another system may have written it. Entries that are no key
# files: a copy named notes.txt, one named just "key", a folder named
# folder.key, a copy whose user name would not fit in 79 bytes, and copies
# whose names the code page cannot hold or that are not UTF-8 at all.
# DefaultUser is "carol", which names CAROL only without regard to case.
cat >make-users.scenario <<'END'
dblclk
tab 1
click 1020
type 1036 "alice"
type 1037 "Alpha"
type 1038 "alice-pw123"
type 1039 "alice-pw123"
click 1
box ok
click 1020
type 1036 "Bob"
type 1037 "Beta"
type 1038 "bob-pw1234"
type 1039 "bob-pw1234"
click 1
box ok
click 1020
type 1036 "CAROL"
type 1037 "Gamma"
type 1038 "carol-pw123"
type 1039 "carol-pw123"
click 1
box ok
click 1020
type 1036 "j.doe"
type 1037 "J Doe Org"
type 1038 "j.doe-pw123"
type 1039 "j.doe-pw123"
click 1
box ok
sheet ok
END
"$(dirname "$KESKADE_REG")/keskade-control" --script make-users.scenario >/dev/null
rm make-users.scenario
mv "$KEYDIR/CAROL.key" "$KEYDIR/CAROL.KEY"
cp "$KEYDIR/alice.key" "$KEYDIR/notes.txt"
cp "$KEYDIR/alice.key" "$KEYDIR/key"
mkdir "$KEYDIR/folder.key"
cp "$KEYDIR/alice.key" "$KEYDIR/$(printf 'n%.0s' $(seq 80)).key"
cp "$KEYDIR/alice.key" "$KEYDIR/日本.key"
cp "$KEYDIR/alice.key" "$KEYDIR/$(printf 'bad\377name').key"
"$KESKADE_REG" add "$PRODUCT_KEY" /v DefaultUser /d carol /f >/dev/null
