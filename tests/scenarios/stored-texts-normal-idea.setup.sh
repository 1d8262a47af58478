# A recognised purge style and a cipher name in other letter case.
"$KESKADE_REG" add "$PRODUCT_KEY" /v PurgeStyle /d Normal >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v DefaultAlgorithm /d idea >/dev/null
