# KeyDir again, under a lower-case name (a name keeps its stored spelling, so
# the old value goes first).
"$KESKADE_REG" delete "$PRODUCT_KEY" /v KeyDir /f >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v keydir /d "$KEYDIR" >/dev/null
