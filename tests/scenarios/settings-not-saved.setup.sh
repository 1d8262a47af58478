# Users alice and bob, alice the default user; then the registry's lock file
# becomes a folder, so that the store still opens writable but every write
# fails.
sh "$SCENARIO_DIR/make-users.sh" alice Alpha alice-pw123 bob Beta bob-pw1234
rm -f "$KESKADE_REGISTRY.lock"
mkdir "$KESKADE_REGISTRY.lock"
