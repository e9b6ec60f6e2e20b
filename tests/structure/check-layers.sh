#!/bin/bash
# Usage: check-layers.sh SOURCE_DIR
# The product's folders are layers: app -> ui -> {screen, settings, model};
# screen -> model; settings -> model. A file includes only its own layer's
# headers and those of the layers below it, and only ui/ defines the
# window's members.
set -u
cd "$1" || exit 1
failures=0

declare -A allowed=(
    [model]="model"
    [settings]="settings model"
    [screen]="screen model"
    [ui]="ui screen settings model"
    [app]="app ui screen settings model"
)

for layer in "${!allowed[@]}"; do
    while IFS=: read -r file line include; do
        folder=${include#*\"}
        folder=${folder%%/*}
        case " ${allowed[$layer]} " in
        *" $folder "*) ;;
        *)
            echo "FAIL: $file:$line includes $folder/, above or beside $layer/"
            failures=$((failures + 1))
            ;;
        esac
    done < <(grep -rnoE '#include "(app|ui|screen|settings|model|tests|bench|fuzz)/' "$layer")
done

while IFS= read -r file; do
    echo "FAIL: $file defines a member of TForm1 outside ui/"
    failures=$((failures + 1))
done < <(grep -rlE '\bTForm1::' model settings screen app)

[ "$failures" -eq 0 ] && echo "the layers include and define only downward"
[ "$failures" -eq 0 ]
