# alice, and another name of her key file.
sh "$SCENARIO_DIR/make-users.sh" alice Alpha alice-pw123
ln "$KEYDIR/alice.key" "$WORKDIR/alias.kkb"
