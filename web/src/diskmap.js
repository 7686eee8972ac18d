// A disk's map as the page draws it, from the map in d88info's report: a
// row for each track, a cell for each sector in the order of its R, each
// cell of a kind that says what became of the sector. Plain functions;
// page.js draws what they lay out.

// More sectors than this on a track are not drawn: the cells would grow
// too small to read on a phone. The row says how many more there are.
export const columnsShown = 32;

// What became of a sector, by what shows first, as d88info's marks have
// it: a sector a cut needed and found missing or short, then a record the
// lookup can't reach or that is flagged, then a cut's sector and the
// identification sector.
export function kindOf(cell) {
  if (cell.missing) return 'missing';
  if (cell.short) return 'short';
  if (!cell.reached) return 'unreached';
  if (cell.flags.length > 0) return 'flagged';
  if (cell.cut) return 'cut';
  return cell.idSector ? 'id' : 'unused';
}

// The tracks in panels, one for each side when every track is a side of
// its cylinder, rows by cylinder so that the sides line up, a cylinder
// with no track of a side an empty row; else one panel of rows in the
// order of the tracks. Each row is { c, track } (track null where there
// is none); columns is the number of cells of the widest row drawn.
export function panelsOf(map) {
  const tracks = map.tracks;
  const widest = Math.max(0, ...tracks.map((t) => t.sectors.length));
  const columns = Math.min(widest, columnsShown);
  const sides = [...new Set(tracks.map((t) => t.h))].sort((a, b) => a - b);
  const bySide = new Set(tracks.map((t) => `${t.c}/${t.h}`)).size === tracks.length && sides.length <= 2;
  if (!bySide || tracks.length === 0) {
    return { panels: [{ h: null, rows: tracks.map((track) => ({ c: track.c, track })) }], columns, widest };
  }
  const low = Math.min(...tracks.map((t) => t.c));
  const high = Math.max(...tracks.map((t) => t.c));
  const at = new Map(tracks.map((t) => [`${t.c}/${t.h}`, t]));
  const panels = sides.map((h) => ({
    h,
    rows: Array.from({ length: high - low + 1 }, (_, i) => ({ c: low + i, track: at.get(`${low + i}/${h}`) ?? null })),
  }));
  return { panels, columns, widest };
}

// The legend: one entry for each kind of cell the map has, a cut's in the
// order of the disk's cuts, with the mark its cells carry in the text map.
export function legendOf(map, cutNames) {
  const seen = new Map();
  for (const track of map.tracks) {
    for (const cell of track.sectors) {
      const kind = kindOf(cell);
      const key = kind === 'cut' ? `cut:${cell.cut}` : kind;
      if (!seen.has(key)) seen.set(key, { kind, cut: kind === 'cut' ? cell.cut : null, mark: cell.mark });
    }
  }
  const rank = (entry) =>
    entry.kind === 'cut'
      ? cutNames.indexOf(entry.cut)
      : cutNames.length + ['id', 'unused', 'missing', 'short', 'flagged', 'unreached'].indexOf(entry.kind);
  return [...seen.values()].sort((a, b) => rank(a) - rank(b));
}

// The map as lines of text, the cells' marks after each track's index, C
// and H: the same characters as d88info's map.
export function textOf(map) {
  const width = String(Math.max(0, ...map.tracks.map((t) => t.track))).length;
  return map.tracks.map((t) => `${String(t.track).padStart(width)} C ${String(t.c).padStart(2)} H ${t.h}  ${t.marks}`);
}
