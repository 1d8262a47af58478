# alice (the default user) and bob, made by a run of the applet itself, and
# zoe's key file cut to 303 bytes so that it does not load.
sh "$SCENARIO_DIR/make-users.sh" alice Alpha alice-pw123 bob Beta bob-pw1234
head -c 303 "$KEYDIR/alice.key" >"$KEYDIR/zoe.key"
