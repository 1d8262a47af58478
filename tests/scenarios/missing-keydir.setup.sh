# The product key stays, without its KeyDir value.
"$KESKADE_REG" delete "$PRODUCT_KEY" /v KeyDir /f >/dev/null
