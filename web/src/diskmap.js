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

// d88info's marks for the cells that are not a cut's; a cut's mark is the
// one its entry of the report's map legend gives it.
const kindOfMark = { I: 'id', '.': 'unused', '!': 'missing', '~': 'short', '*': 'flagged', '?': 'unreached' };

// A track's cells, each { mark, kind, cut, position, sector }: position
// counts from 1 in the order of R, and sector is d88info's description of
// the cell, or null past the first 65,536 cells of a report, where a row
// keeps only its marks. cutOfMark names the file of a cut's mark.
export function cellsOf(track, cutOfMark) {
  return [...track.marks].map((mark, i) => {
    const sector = track.sectors?.[i] ?? null;
    if (sector) return { mark, kind: kindOf(sector), cut: sector.cut, position: i + 1, sector };
    const cut = cutOfMark.get(mark) ?? null;
    return { mark, kind: cut ? 'cut' : (kindOfMark[mark] ?? 'unused'), cut, position: i + 1, sector: null };
  });
}

// The files the marks of a report's map legend stand for: those of its
// entries whose meaning is the name of a cut.
export function cutMarks(mapLegend, cutNames) {
  return new Map((mapLegend ?? []).filter((e) => cutNames.includes(e.means)).map((e) => [e.mark, e.means]));
}

// Whether a map holds a row that d88info gave by its marks alone.
export const marksOnly = (map) => map.tracks.some((t) => !Array.isArray(t.sectors));

// The tracks in panels, one for each side when every track is a side of
// its cylinder, rows by cylinder so that the sides line up, a cylinder
// with no track of a side an empty row; else one panel of rows in the
// order of the tracks. Each row is { c, track } (track null where there
// is none); columns is the number of cells of the widest row drawn.
export function panelsOf(map) {
  const tracks = map.tracks;
  const widest = Math.max(0, ...tracks.map((t) => t.marks.length));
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
export function legendOf(map, cutNames, cutOfMark) {
  const seen = new Map();
  for (const track of map.tracks) {
    for (const { kind, cut, mark } of cellsOf(track, cutOfMark)) {
      const key = kind === 'cut' ? `cut:${cut}` : kind;
      if (!seen.has(key)) seen.set(key, { kind, cut: kind === 'cut' ? cut : null, mark });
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
