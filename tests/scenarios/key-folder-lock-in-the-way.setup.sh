# alice; then a folder stands where the key folder's lock file was.
sh "$SCENARIO_DIR/make-users.sh" alice Alpha alice-pw123
rm "$KEYDIR/.lock"
mkdir "$KEYDIR/.lock"
