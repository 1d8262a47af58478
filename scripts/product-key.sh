# Sourced by the scripts that prepare a registry: the product's key under
# HKEY_LOCAL_MACHINE in the form keskade-reg takes (the code names it
# ProductKeyPath, applet/settings.h).
# shellcheck disable=SC2034 # used by the scripts that source it
PRODUCT_KEY='HKLM\Software\Tessorin\Vorlane Keskade\1.0'
