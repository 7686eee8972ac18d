// A disk's map as the page draws it, from the map in d88info's report: a
// row for each cylinder, its two tracks side by side, a cell for each
// sector in the order of its R, each cell of the kind d88info gives it.
// Plain functions; page.js draws what they lay out.

// More sectors than this on a track are not drawn: the cells would grow
// too small to read on a phone. The row says how many more there are.
export const columnsShown = 32;

// A cell's kind is d88info's: it says, once, which of the things a sector
// is shows (missing, short, not reached by its cut, then the record's own
// marks, then the cut that read it). A row given by its marks alone takes
// the kind, and a cut's file, from the map legend's entry for the mark.
const legendEntry = (mapLegend, mark) => (mapLegend ?? []).find((e) => e.mark === mark) ?? null;

// A track's cells, each { mark, kind, cut, position, sector }: position
// counts from 1 in the order of R, and sector is d88info's description of
// the cell, or null past the first 65,536 cells of a report, where a row
// keeps only its marks.
export function cellsOf(track, mapLegend) {
  return [...track.marks].map((mark, i) => {
    const sector = track.sectors?.[i] ?? null;
    if (sector) return { mark, kind: sector.kind, cut: sector.cut, position: i + 1, sector };
    const entry = legendEntry(mapLegend, mark);
    return { mark, kind: entry?.kind ?? 'noCut', cut: entry?.cut ?? null, position: i + 1, sector: null };
  });
}

// Whether a map holds a row that d88info gave by its marks alone.
export const marksOnly = (map) => map.tracks.some((t) => !Array.isArray(t.sectors));

// The cylinder and side a track index names on these disks: track 150 is
// C 75 H 0.
export const cylinderOf = (track) => Math.floor(track / 2);
export const sideOf = (track) => track % 2;

// The tracks in two panels, one for each side, rows by cylinder so that
// the sides line up: every track of the map, those the disk lacks too
// (their rows hold only what cuts needed of them). Each row is { c, track
// } (track null past the map's last track); columns is the number of
// cells of the widest row drawn.
export function panelsOf(map) {
  const tracks = map.tracks;
  const widest = Math.max(0, ...tracks.map((t) => t.marks.length));
  const columns = Math.min(widest, columnsShown);
  if (tracks.length === 0) return { panels: [], columns, widest };
  const cylinders = cylinderOf(Math.max(...tracks.map((t) => t.track))) + 1;
  const at = new Map(tracks.map((t) => [t.track, t]));
  const sides = tracks.length > 1 ? [0, 1] : [0];
  const panels = sides.map((h) => ({
    h,
    rows: Array.from({ length: cylinders }, (_, c) => ({ c, track: at.get(2 * c + h) ?? null })),
  }));
  return { panels, columns, widest };
}

// The legend, made from d88info's map legend (itself made from the cut
// table): the entries of the kinds and cuts the map has, in its order; a
// cut's entry says where its sectors start.
export function legendOf(map, mapLegend) {
  const seenKinds = new Set();
  const seenCuts = new Set();
  for (const track of map.tracks) {
    for (const { kind, cut } of cellsOf(track, mapLegend)) {
      seenKinds.add(kind);
      if (cut) seenCuts.add(cut);
    }
  }
  return (mapLegend ?? [])
    .filter((e) => (e.cut ? seenCuts.has(e.cut) : seenKinds.has(e.kind)))
    .map((e) => ({ kind: e.kind, cut: e.cut ?? null, mark: e.mark, start: e.start ?? null }));
}

// The map as lines of text, the cells' marks after each track's index, C
// and H: the same characters as d88info's map.
export function textOf(map) {
  const width = String(Math.max(0, ...map.tracks.map((t) => t.track))).length;
  return map.tracks.map(
    (t) => `${String(t.track).padStart(width)} C ${String(t.c).padStart(2)} H ${t.h}  ${t.absent && !t.marks ? '(absent)' : t.marks}`,
  );
}
