# alice, made by a run of the applet itself, and two key files that do not
# load: zoe's, cut to 303 bytes, and stub's of 100 bytes.
sh "$SCENARIO_DIR/make-users.sh" alice Alpha alice-pw123
head -c 303 "$KEYDIR/alice.key" >"$KEYDIR/zoe.key"
head -c 100 /dev/zero >"$KEYDIR/stub.key"
