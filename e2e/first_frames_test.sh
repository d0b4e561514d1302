# The frames a user sees from the window's show to the list, in the dark
# theme, with 30 stored profiles: the screen is grabbed over and over from the
# launch until the rows show, and no grab may show the window mostly pure
# white (a blank web view flashing in a dark theme), nor the detail column
# drawn (the empty state) while the list beside it has no row yet.
source "$E2E_DIR/lib.sh"
start_window_manager

# The rows' accent bars are drawn in this colour, which nothing else on the
# page uses.
accent=e11d48
data="$XDG_DATA_HOME/com.Quendaro.Brivola"
mkdir -p "$data"
{
  printf '['
  for i in $(seq 1 30); do
    ((i > 1)) && printf ','
    printf '{"id":"3f2b8c1e-9d4a-4e7b-8a61-%012d","name":"Perfil %d","color":"#%s",' "$i" "$i" "$accent"
    printf '"adapter":"Ethernet","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"},"rules":[],'
    printf '"autoApply":false,"hotkey":null}'
  done
  printf ']\n'
} >"$data/profiles.json"

frames="$WORK/frames"
mkdir -p "$frames"
# Whether the grab $1, cropped to the geometry $2, shows the rows' accent.
shows_rows() { convert "$1" -crop "$2" +repage -format %c histogram:info:- | grep -qi "#$accent"; }

export GTK_THEME=Adwaita:dark
start_brivola
n=0 id= geometry=
deadline=$((SECONDS + 60))
while ((SECONDS < deadline)); do
  n=$((n + 1))
  xwd -root -silent >"$frames/$(printf %04d "$n").xwd"
  if [[ -z "$id" ]]; then
    id=$(visible_windows | head -n 1)
    [[ -n "$id" ]] || continue
    eval "$(xdotool getwindowgeometry --shell "$id")"
    geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
  fi
  ((n % 4 == 0)) && shows_rows "$frames/$(printf %04d "$n").xwd" "$geometry" && break
done
[[ -n "$geometry" ]] || fail "no window titled Brivola showed"
shows_rows "$frames/$(printf %04d "$n").xwd" "$geometry" || fail "the rows did not show within 60 s"
((n >= 8)) || fail "only $n grabs before the list: too few to tell"

# The window's geometry holds from its show on (it is placed once, centred).
# The detail column: the right third of the content, below the top bar.
detail="$((WIDTH * 30 / 100))x$((HEIGHT * 60 / 100))+$((X + WIDTH * 62 / 100))+$((Y + HEIGHT * 20 / 100))"
list="$((WIDTH * 44 / 100))x$((HEIGHT * 60 / 100))+$((X + WIDTH * 6 / 100))+$((Y + HEIGHT * 20 / 100))"
for frame in "$frames"/*.xwd; do
  name=$(basename "$frame" .xwd)
  white=$(convert "$frame" -crop "$geometry" +repage -fill black +opaque white -format '%[fx:mean]' info:)
  if awk -v w="$white" 'BEGIN { exit !(w > 0.5) }'; then
    convert "$frame" "$ARTIFACTS/first-frames-white.png"
    fail "grab $name of $n shows the window $(awk -v w="$white" 'BEGIN { printf "%d", w * 100 }')% pure white"
  fi
  colours=$(convert "$frame" -crop "$detail" +repage -format %k info:)
  if ((colours > 4)) && ! shows_rows "$frame" "$list"; then
    convert "$frame" "$ARTIFACTS/first-frames-empty-state.png"
    fail "grab $name of $n shows the detail column drawn ($colours colours) before any row"
  fi
done
convert "$frames/$(printf %04d "$n").xwd" -crop "$geometry" +repage "$ARTIFACTS/first-frames-list.png"
echo "first frames: $n grabs from the launch to the list, none white, no empty state before the rows"

alive || fail "brivola ended"
stop_brivola
echo "first frames test passed"
