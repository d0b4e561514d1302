# The frames a user sees from the window's show to the list, in the dark and
# the light theme, with 30 stored profiles: the screen is grabbed over and over
# from the launch until the rows show, and no grab may show the window white
# (a blank web view, a flash in a dark theme), nor the detail column drawn
# (the empty state) while the list beside it has no row yet.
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

# Whether the grab $1, cropped to the geometry $2, shows the rows' accent.
shows_rows() { convert "$1" -crop "$2" +repage -format %c histogram:info:- | grep -qi "#$accent"; }

# Launches brivola in the theme $1 and checks every grab until the list shows;
# a grab more than $2 (a fraction) pure white fails. Pictures are named $3-….
check_first_frames() {
  local theme=$1 white_limit=$2 label=$3 frames="$WORK/frames-$3" n=0 id= geometry= frame name white
  local colours detail list most=0
  mkdir -p "$frames"
  GTK_THEME=$theme start_brivola
  local deadline=$((SECONDS + 60))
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
  [[ -n "$geometry" ]] || fail "$label: no window titled Brivola showed"
  shows_rows "$frames/$(printf %04d "$n").xwd" "$geometry" || fail "$label: the rows did not show within 60 s"
  ((n >= 8)) || fail "$label: only $n grabs before the list: too few to tell"

  # The window's geometry holds from its show on (it is placed once, centred).
  # The detail column: the right third of the content, below the top bar.
  detail="$((WIDTH * 30 / 100))x$((HEIGHT * 60 / 100))+$((X + WIDTH * 62 / 100))+$((Y + HEIGHT * 20 / 100))"
  list="$((WIDTH * 44 / 100))x$((HEIGHT * 60 / 100))+$((X + WIDTH * 6 / 100))+$((Y + HEIGHT * 20 / 100))"
  for frame in "$frames"/*.xwd; do
    name=$(basename "$frame" .xwd)
    white=$(convert "$frame" -crop "$geometry" +repage -fill black +opaque white -format '%[fx:round(mean*100)]' info:)
    ((white > most)) && most=$white
    if ((white > white_limit)); then
      convert "$frame" "$ARTIFACTS/first-frames-$label-white.png"
      fail "$label: grab $name of $n shows the window $white% pure white"
    fi
    colours=$(convert "$frame" -crop "$detail" +repage -format %k info:)
    if ((colours > 4)) && ! shows_rows "$frame" "$list"; then
      convert "$frame" "$ARTIFACTS/first-frames-$label-empty-state.png"
      fail "$label: grab $name of $n shows the detail column drawn ($colours colours) before any row"
    fi
  done
  convert "$frames/$(printf %04d "$n").xwd" -crop "$geometry" +repage "$ARTIFACTS/first-frames-$label-list.png"
  echo "$label: $n grabs from the launch to the list, at most $most% pure white, no empty state before the rows"
  alive || fail "$label: brivola ended"
  stop_brivola
}

# In the dark theme no grab may be mostly white. The light page itself is
# partly white (its rail, top bar and rows): there a blank white view is a
# grab white nearly all over.
check_first_frames Adwaita:dark 50 dark
check_first_frames Adwaita 90 light
echo "first frames test passed"
