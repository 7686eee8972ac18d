// Reads d88info's report as it writes it with --json (its layout is
// docs/d88info.schema.json): the page runs it on one image at a time, so
// the report of interest is the document's one image.

// The image's entry and the legend of the maps' marks, or null when the
// text is no report of one image.
export function readReport(text) {
  let document;
  try {
    document = JSON.parse(text);
  } catch {
    return null;
  }
  if (document?.version !== 1 || !Array.isArray(document.images) || document.images.length !== 1) return null;
  return { image: document.images[0], mapLegend: Array.isArray(document.mapLegend) ? document.mapLegend : [] };
}

// The letter a disk's signature gives, or null when it has none.
export function letterOf(disk) {
  return disk.signature?.present ? (disk.signature.letter?.shown ?? null) : null;
}

function bytesOfHex(hex) {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return bytes;
}

const shiftJis = new TextDecoder('shift_jis', { fatal: true });

// A disk's name as text: its bytes as Shift_JIS where they are Shift_JIS
// and hold no control character, else d88info's escaped form; null for a
// disk whose header gave no name.
export function nameOf(disk) {
  if (!disk.name) return null;
  try {
    const text = shiftJis.decode(bytesOfHex(disk.name.hex));
    if (!/[\x00-\x1f\x7f-\x9f]/.test(text)) return text;
  } catch {
    // not Shift_JIS
  }
  return disk.name.shown;
}
