# Key files made by a run of the applet itself: alice, Bob, CAROL and j.doe,
# each with an organization of its own. CAROL's file is then renamed to
# CAROL.KEY, as another system may have written it. Entries that are no key
# files: a copy named notes.txt, one named just "key", a folder named
# folder.key, a copy whose user name would not fit in 79 bytes, and copies
# whose names the code page cannot hold or that are not UTF-8 at all.
# DefaultUser is "carol", which names CAROL only without regard to case.
sh "$SCENARIO_DIR/make-users.sh" alice Alpha alice-pw123 Bob Beta bob-pw1234 CAROL Gamma carol-pw123 \
  j.doe "J Doe Org" j.doe-pw123
mv "$KEYDIR/CAROL.key" "$KEYDIR/CAROL.KEY"
cp "$KEYDIR/alice.key" "$KEYDIR/notes.txt"
cp "$KEYDIR/alice.key" "$KEYDIR/key"
mkdir "$KEYDIR/folder.key"
cp "$KEYDIR/alice.key" "$KEYDIR/$(printf 'n%.0s' $(seq 80)).key"
cp "$KEYDIR/alice.key" "$KEYDIR/日本.key"
cp "$KEYDIR/alice.key" "$KEYDIR/$(printf 'bad\377name').key"
"$KESKADE_REG" add "$PRODUCT_KEY" /v DefaultUser /d carol /f >/dev/null
