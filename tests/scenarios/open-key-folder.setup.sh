# alice and a backup of her key, made while the folder was private; then the
# folder is opened to every account, as /tmp is.
sh "$SCENARIO_DIR/make-users.sh" alice Alpha alice-pw123
sh "$SCENARIO_DIR/make-backup.sh" alice alice-pw123 alice-backup1 "$WORKDIR/alice.kkb"
chmod 1777 "$KEYDIR"
