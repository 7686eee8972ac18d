// The page's own words, in English and Japanese, for everything it says
// itself and for every value of d88info's report. What the cutter writes
// is shown as it wrote it, in neither list.

const plural = (n, one, many) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
const bytes = (n) => plural(n, 'byte', 'bytes');
const count = (n) => n.toLocaleString('ja');
const hex = (byte) => `0x${byte.toString(16).toUpperCase().padStart(2, '0')}`;
const list = (names) =>
  names.length <= 1 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
const chs = ({ c, h, r, n }) => `C ${c} H ${h} R ${r} N ${n}`;
const address = (at) => `track ${at.track} ${chs(at)}`;
const addressJa = (at) => `トラック ${at.track} ${chs(at)}`;

const notDiskImageEn = {
  empty: 'the file is empty',
  shorterThanHeader: 'it is shorter than one disk header (688 bytes)',
  sizeZero: "its first disk's size field is 0",
  sizeBelowHeader: "its first disk's size field is less than one disk header (688 bytes)",
  noTrackInside: "none of its first disk's track offsets lies inside the disk",
  noTrackInFile: "none of its first disk's track offsets lies inside the file",
};
const notDiskImageJa = {
  empty: 'ファイルが空です',
  shorterThanHeader: 'ディスクのヘッダー 1 つ分（688 バイト）より短いファイルです',
  sizeZero: '最初のディスクのサイズ欄が 0 です',
  sizeBelowHeader: '最初のディスクのサイズ欄がヘッダー 1 つ分（688 バイト）より小さい値です',
  noTrackInside: '最初のディスクのトラック位置がどれもディスクの中を指していません',
  noTrackInFile: '最初のディスクのトラック位置がどれもファイルの中を指していません',
};

// A file of a format d88info names and the cutter does not read, by its
// name as d88info gives it ("SCP", "ZIP").
const notReadEn = {
  notRead: (name) => `the cutter does not read ${name} images`,
  archive: (name) => `the cutter does not read ${name} archives: take the image out of the archive first`,
};
const notReadJa = {
  notRead: (name) => `${name} イメージは cutter では読めません`,
  archive: (name) => `${name} アーカイブは cutter では読めません。中のイメージを取り出してから読んでください`,
};

// Raw images are told by their size.
const rawEn = {
  hdm: 'a raw 1.2 MB image (HDM: 77 cylinders, 2 sides, 8 sectors of 1024 bytes)',
  raw1440: 'a raw 1.44 MB image (80 cylinders, 2 sides, 18 sectors of 512 bytes)',
  raw1200: 'a raw 1.2 MB image (80 cylinders, 2 sides, 15 sectors of 512 bytes)',
  raw720: 'a raw 720 KB image (80 cylinders, 2 sides, 9 sectors of 512 bytes)',
  raw640: 'a raw 640 KB image (80 cylinders, 2 sides, 8 sectors of 512 bytes)',
};
const rawJa = {
  hdm: '1.2 MB のベタイメージ（HDM: 77 シリンダー、2 面、1024 バイトのセクター 8 個）',
  raw1440: '1.44 MB のベタイメージ（80 シリンダー、2 面、512 バイトのセクター 18 個）',
  raw1200: '1.2 MB のベタイメージ（80 シリンダー、2 面、512 バイトのセクター 15 個）',
  raw720: '720 KB のベタイメージ（80 シリンダー、2 面、512 バイトのセクター 9 個）',
  raw640: '640 KB のベタイメージ（80 シリンダー、2 面、512 バイトのセクター 8 個）',
};

// A file that looks like one of the containers read, but is not read as it.
const kindsReadEn =
  'The cutter reads D88, NFD, FDD, FDI, DCP/DCU, DIM, IMD, TD0, HFE, HxC MFM and raw images, SCP files and KryoFlux stream sets.';
const kindsReadJa =
  'cutter が読めるのは D88、NFD、FDD、FDI、DCP/DCU、DIM、IMD、TD0、HFE、HxC MFM、ベタイメージと、SCP ファイル、KryoFlux ストリームのセットです。';

function hintEn(format, size) {
  if (format === 'nfd' || format === 'fdi') {
    return `It starts like an ${format.toUpperCase()} image, but its header does not agree with itself or with the file's size. ${kindsReadEn}`;
  }
  if (format in rawEn) return `Its size, ${bytes(size)}, is that of ${rawEn[format]}, but its first bytes make a D88 header, so it is read as D88.`;
  return 'Nor is it one of the other disk images the cutter reads: NFD, FDI, FDD, DCP/DCU, DIM, IMD, TD0, HFE, HxC MFM, raw, SCP or a KryoFlux stream set.';
}

function hintJa(format, size) {
  if (format === 'nfd' || format === 'fdi') {
    return `${format.toUpperCase()} イメージのように始まっていますが、ヘッダーの値が互いに、またはファイルのサイズと合いません。${kindsReadJa}`;
  }
  if (format in rawJa) return `サイズ ${count(size)} バイトは${rawJa[format]}のものですが、先頭のバイトが D88 のヘッダーになっているので D88 として読みます。`;
  return 'cutter が読めるほかのディスクイメージ（NFD、FDI、FDD、DCP/DCU、DIM、IMD、TD0、HFE、HxC MFM、ベタ、SCP、KryoFlux ストリームのセット）でもありません。';
}

const endEn = {
  headerUnreadable: (disk) => `The header of disk ${disk} can't be read: the list of disks ends there`,
  foundAgain: (disk) => `Disk ${disk} is an earlier disk again, as its size field is 0: the list of disks ends there`,
  readError: (disk) => `A read error at disk ${disk}: the list of disks ends there`,
  moreDisks: (disk) => `The file holds more disks after disk ${disk - 1}: they are not read`,
};
const endJa = {
  headerUnreadable: (disk) => `ディスク ${disk} のヘッダーが読めないため、ディスクの一覧はここまでです`,
  foundAgain: (disk) => `ディスク ${disk} はサイズ欄が 0 のため前のディスクと同じ位置になり、ディスクの一覧はここまでです`,
  readError: (disk) => `ディスク ${disk} で読み取りエラーが起きたため、ディスクの一覧はここまでです`,
  moreDisks: (disk) => `ファイルにはディスク ${disk - 1} の後にもディスクがありますが、読みません`,
};

const sizeEn = {
  refused: () => 'refused: 2 GiB or more; no track of it is read',
  endPast2GiB: () => 'its end lies past 2 GiB into the file; what lies below 2 GiB is read',
  belowHeader: () => 'less than its own header',
  nextDiskStarts: (s) => `the next disk starts at ${s.nextDisk.toLocaleString('en')}`,
  agreesWithFile: (s, whole) => `agrees with the end of the ${whole}`,
  fileGoesOn: (s, whole) => `the ${whole} goes on ${bytes(s.bytes)} past it`,
  fileEndsShort: (s, whole) => `the ${whole} ends ${bytes(s.bytes)} short of it`,
};
// The whole a disk's size is held against, in Japanese.
const wholeJa = { file: 'ファイル', image: 'イメージ' };
const sizeJa = {
  refused: () => '2 GiB 以上のため読みません',
  endPast2GiB: () => '終わりがファイルの 2 GiB を越えています。2 GiB より手前を読みます',
  belowHeader: () => '自身のヘッダーより小さい値です',
  nextDiskStarts: (s) => `次のディスクは ${count(s.nextDisk)} から`,
  agreesWithFile: (s, whole) => `${wholeJa[whole]}の終わりと一致`,
  fileGoesOn: (s, whole) => `${wholeJa[whole]}はさらに ${count(s.bytes)} バイト続きます`,
  fileEndsShort: (s, whole) => `${wholeJa[whole]}は ${count(s.bytes)} バイト足りません`,
};

// A byte's value beside its meaning; d88info names the media 2D, 2DD,
// 2HD, 1D or 1DD, and says unknown of any other value.
const namedEn = { off: 'off', on: 'on', unknown: 'unknown' };
const namedJa = { off: 'なし', on: 'あり', unknown: '不明' };

const statusJa = {
  'deleted data': '削除データ',
  'ID CRC error': 'ID CRC エラー',
  'data CRC error': 'データ CRC エラー',
  'no address mark': 'アドレスマークなし',
  'no data mark': 'データマークなし',
};

// A record's flags as d88info names them, in Japanese; one the page does
// not know stays as d88info wrote it.
function flagJa(flag) {
  if (flag in statusJa) return statusJa[flag];
  const status = /^status: (.*)$/.exec(flag);
  if (status && status[1] in statusJa) return `ステータス: ${statusJa[status[1]]}`;
  for (const [pattern, words] of [
    [/^status (0x[0-9A-F]{2})$/, 'ステータス $1'],
    [/^density (0x[0-9A-F]{2})$/, '密度 $1'],
    [/^deleted mark (0x[0-9A-F]{2})$/, '削除マーク $1'],
    [/^C H say track (\d+)$/, 'C H はトラック $1 を指す'],
    [/^repeat$/, '重複'],
    [/^FM$/, 'FM'],
  ]) {
    if (pattern.test(flag)) return flag.replace(pattern, words);
  }
  return flag;
}

// Why a disk carries no signature.
function whyEn(why) {
  const sector = `its identification sector, ${address(why.sector)},`;
  if (why.reason === 'missing') return `${sector} is missing`;
  if (why.reason === 'short') return `${sector} is short (${bytes(why.bytesRead)} read)`;
  return `${sector} holds other bytes: "${why.firstBytesShown}"`;
}

function whyJa(why) {
  const sector = `識別セクター（${addressJa(why.sector)}）`;
  if (why.reason === 'missing') return `${sector}がありません`;
  if (why.reason === 'short') return `${sector}が短すぎます（${count(why.bytesRead)} バイト）`;
  return `${sector}の中身が違います: "${why.firstBytesShown}"`;
}

function shapesEn(shapes) {
  return shapes
    .map((s) => {
      const size = s.sizeCode === null ? 'mixed size codes' : `N ${s.sizeCode} (${bytes(s.sectorBytes)})`;
      return `${plural(s.tracks, 'track', 'tracks')} of ${plural(s.sectors, 'sector', 'sectors')}, ${size}`;
    })
    .join('; ');
}

function shapesJa(shapes) {
  return shapes
    .map((s) => {
      const size = s.sizeCode === null ? 'サイズコード混在' : `N ${s.sizeCode}（${count(s.sectorBytes)} バイト）`;
      return `${count(s.sectors)} セクターのトラック ${count(s.tracks)} 本、${size}`;
    })
    .join('。');
}

// The containers as d88info names them, where the page's words differ.
const containerEn = { raw: 'raw (sectors only)', DCP: 'DCP/DCU' };
const containerJa = { raw: 'ベタ（セクターのみ）', DCP: 'DCP/DCU' };

// What a cell given by its mark alone is, in its tip; a cut's cell and
// one read by no cut say it by the file they name or don't.
const tipKindEn = {
  idSector: 'identification sector',
  missing: 'missing',
  short: 'short',
  notReachedByCut: 'not reached: its cut broke off before it',
  flagged: 'flagged',
  notReached: 'not reached by the lookup',
  suspect: 'suspect: read from a table that does not match the file',
};
const tipKindJa = {
  idSector: '識別セクター',
  missing: '欠落',
  short: '短い',
  notReachedByCut: '未読（その前で切り出しが止まった）',
  flagged: '印付き',
  notReached: '探索で届かない',
  suspect: '疑わしい：ファイルと合わない表から読んだ',
};

// A track by its index and by the cylinder and side it is: "track 150 = C 75 H 0".
const trackName = (track) => `track ${track} = C ${Math.floor(track / 2)} H ${track % 2}`;
const trackNameJa = (track) => `トラック ${track} = C ${Math.floor(track / 2)} H ${track % 2}`;

export const texts = {
  en: {
    title: 'cutter',
    lead:
      'Takes the program, data and music files off the disks of a PC-98 disk image, byte for byte, ' +
      'and tells what is on its disks.',
    language: 'Language',
    chooseHeading: 'Choose an image',
    dropHint:
      'Drop disk images (D88, NFD, FDI, FDD, DCP/DCU, DIM, IMD, TD0, HFE, HxC MFM, raw or SCP, by any name) anywhere on this page, or choose them. ' +
      'A KryoFlux stream set (track00.0.raw, track00.1.raw and so on) is read as one image: drop or choose its files together, or a zip of them. ' +
      'Several images are read one after another.',
    choose: 'Choose images…',
    privacy:
      'Your images never leave this computer: everything runs inside this page, ' +
      'which loads nothing and sends nothing over the network.',
    dropHere: 'Drop the images to read them',
    noSupport: 'This browser cannot run the page: it needs WebAssembly and Web Workers.',
    pageError: (message) => `Something went wrong inside the page: ${message}`,

    reading: (name) => `${name}: reading…`,
    inspecting: (name) => `${name}: looking at the disks…`,
    cutting: (name) => `${name}: cutting the files…`,
    ready: (name, n) => `${name}: ${plural(n, 'file', 'files')} ready.`,
    readyNone: (name) => `${name}: done, no files cut.`,
    failedStatus: (name) => `${name}: could not be read.`,
    tooLargeStatus: (name) => `${name}: too large for the page.`,

    streamSet: (n, first, last) =>
      n === 1 ? 'A KryoFlux stream set of one file.' : `A KryoFlux stream set of ${n.toLocaleString('en')} files, ${first} to ${last}.`,
    fromZip: (zip) => `From ${zip}.`,

    close: 'Close',
    closeLabel: (name) => `Close the result for ${name}`,

    unreadable: 'The image could not be read: d88info gave no report of it.',
    failed: (message) => `The image could not be read: ${message}`,
    tooLarge: (size) => [
      `The image is ${bytes(size)}: the page can't hold an image of 2 GiB or more.`,
      'The console cutter reads it: run "cutter IMAGE" in the folder the files should go to.',
    ],
    oddFirstDisk: (odd) =>
      `Read as a D88 image, as disk ${odd.signatureDisk} carries the disk signature, though ${odd.reason === 'sizeBelowHeader' ? `its first disk's size field is ${count(odd.sizeField)}, less than one disk header (688 bytes)` : notDiskImageEn[odd.reason]}.`,
    readError: (error) => `The image could not be read to its end: ${error.text}.`,
    notDiskImage: (reason, name) =>
      `This is not a D88 image: ${reason in notReadEn ? notReadEn[reason](name) : notDiskImageEn[reason]}.`,
    hint: (hint, size) => hintEn(hint.format, size),
    noSoftware: (disks) =>
      `${plural(disks, 'disk', 'disks')} found, but none carries the disk signature: nothing to cut.`,
    notA: (letters) => `Disk ${letters.join(', ')} recognised; files are cut from disk A only.`,
    whyNoSignature: (disk, why) => `Disk ${disk}: ${whyEn(why)}.`,
    filesCut: (n, of) => `${n === of ? plural(n, 'file', 'files') : `${n} of ${plural(of, 'file', 'files')}`} cut.`,
    fromDisks: (disks) =>
      disks.length === 1
        ? `From disk ${disks[0]}.`
        : `From disks ${list(disks.map(String))}: a later disk A's files replace the earlier's.`,
    someShort: (names) => `${list(names)} could be read only in part; the rest is zero.`,
    someMissing: (names) => `${list(names)} could not be cut: the first sector can't be read.`,
    someMismatched: (names) =>
      `${list(names)} ${names.length === 1 ? 'was' : 'were'} read from a table that does not match the file: ${names.length === 1 ? 'its' : 'their'} bytes can come from the wrong place.`,
    cutOff: (c) =>
      `The file ends ${bytes(c.missingBytes)} before the end of disk ${c.disk}: only what lies before the cut is read.`,
    listEnds: (end) => `${endEn[end.reason](end.disk)}.`,

    filesHeading: 'Files',
    checksumsHeading: 'Checksums of the files (CRC32, SHA-1)',
    fileColumn: 'File',
    sizeColumn: 'Bytes',
    stateColumn: 'State',
    complete: 'complete',
    completeMismatched: 'complete, but read from a table that does not match the file',
    short: (got, want) => `short: ${got.toLocaleString('en')} of ${want.toLocaleString('en')} bytes read, then zero`,
    missing: "not cut: its first sector can't be read",
    shortAt: (at) => `breaks off at ${address(at)}, missing or short`,
    missingAt: (at) => address(at),
    downloadLabel: (name) => `Download ${name}`,
    downloadAll: (zip) => ['Download all (', zip, ')'],
    noFiles: 'No file was cut from this image.',

    toD88: (name) => ['Download as D88 (', name, ')'],
    toD88Note: (container) =>
      `The cutter reads this ${container} image as a D88 image of the same sectors; this saves that D88 image, as "cutter --to-d88" writes it.`,
    writing: 'Writing the new image…',
    writeFailed: (message) => `The new image could not be written: ${message}`,
    written: (name) => `${name} is written: the download has started.`,
    notWritten: (status) => `Nothing was written (exit status ${status}); the cutter says why:`,
    putHeading: 'Put files back',
    putNote:
      'The new image holds the files given in the sectors of disk A that the cut read them from, and every other byte as it was, ' +
      'as "cutter --put" writes it; a file not given goes back as it was cut. A file longer than its run, or a run that lacks a sector the file needs, is refused, and nothing is written.',
    putDrop: 'Drop edited files here (PROG, DATA, MUS00 to MUS11, or a zip of them), or choose them.',
    putChoose: 'Choose files…',
    putSizeColumn: 'Bytes given',
    putFromColumn: 'Goes back',
    putFrom: { given: 'as given', cut: 'as cut', none: 'missing: not cut, not given' },
    putLeft: (names) => `Left out, not one of the fourteen files: ${names.join(', ')}.`,
    putDownload: (name) => ['Download the new image (', name, ')'],

    messagesHeading: 'Messages of the cutter',
    messagesNote: 'As the console cutter writes them; standard error in colour.',
    noMessages: 'The cutter wrote nothing.',
    exitStatus: (n) => `Exit status ${n}.`,

    reportHeading: 'What is on the disks',
    imageHeading: 'The image',
    disk: (n) => `Disk ${n}`,
    diskLetter: (letter) => `disk ${letter}`,
    noSignature: 'no signature',
    verdicts: { complete: 'complete', short: 'short', missing: 'missing' },
    verdictCount: (n, verdict) => `${n} ${verdict}`,
    gist: (parts) => ` (${parts.join(', ')})`,
    reportErrors: 'd88info said',
    labels: {
      image: 'image',
      size: 'size',
      container: 'format',
      dump: 'dump',
      disks: 'disks',
      offset: 'offset',
      name: 'name',
      media: 'media',
      writeProtect: 'write-protect',
      header: 'header',
      tracks: 'tracks',
      geometry: 'geometry',
      note: 'note',
      signature: 'signature',
      cuts: 'cuts',
    },
    values: {
      bytes,
      number: (n) => n.toLocaleString('en'),
      noContainer: 'none: not a disk image',
      container: (name) => containerEn[name] ?? name,
      dump: ({ tracks, first, later, never }) =>
        `${plural(tracks, 'track', 'tracks')}: ${plural(first, 'sector', 'sectors')} good on the first try, ${later.toLocaleString('en')} after retries, ${never.toLocaleString('en')} never`,
      diskSize: (field, size, whole = 'file') => `${bytes(field)} (${sizeEn[size.verdict](size, whole)})`,
      headerUnreadable: "its header can't be read",
      named: (b) => `${hex(b.byte)} (${namedEn[b.name] ?? b.name})`,
      header: (h) => `${bytes(h.bytes)} (${h.trackEntries} track entries)`,
      tracks: (tr) =>
        `${tr.present} present (${tr.inTable} in the track table` +
        `${tr.pastSize > 0 ? `, ${tr.pastSize} of them past the disk's size` : ''})`,
      geometry: (g) => {
        const parts = [g.knownAs, shapesEn(g.shapes) || 'no sector the lookup reaches'].filter(Boolean);
        if (g.unreached > 0) parts.push(`${plural(g.unreached, 'sector', 'sectors')} listed that the lookup can't reach`);
        return parts.join('; ');
      },
      mediaDisagrees: (media, ofTracks) =>
        `the media byte says ${namedEn[media] ?? media}, but the tracks are those of a ${ofTracks} disk`,
      signature: (letter) => `yes, disk ${letter}`,
      noSignature: (why) => (why ? `none: ${whyEn(why)}` : 'none'),
      notDiskA: 'none, only disk A is cut',
    },
    mapHeading: (disk) => `Map of disk ${disk}`,
    mapHelp:
      'A row for each cylinder, its two tracks side by side, a cell for each sector in the order of its R. ' +
      'Point at a sector, or focus the map and move with the arrow keys, to see what it is.',
    mapSide: (h) => `side H ${h}`,
    mapLabel: (disk, h) => `Map of disk ${disk}, side H ${h}: arrow keys move from sector to sector`,
    mapWider: (columns) => `Tracks of more than ${columns} sectors show their first ${columns}.`,
    mapAsText: 'The map as text',
    legendHeading: 'Legend',
    overviewLabel: 'The images chosen',
    legend: {
      idSector: 'identification sector',
      noCut: 'read by no cut',
      missing: 'missing: a cut needs it',
      short: 'short: less than its N says',
      notReachedByCut: 'not reached: its cut broke off before it',
      flagged: 'flagged: a status, deleted data or FM',
      notReached: 'not reached by the lookup',
      suspect: 'suspect: read from a table that does not match the file',
    },
    legendTracks: `Rows are cylinders, H 0 on the left, H 1 on the right: ${trackName(150)}. A grey bar is a track the image lacks.`,
    legendCut: (cut, start) => (start ? `${cut} (from ${trackName(start.track)} R ${start.r})` : cut),
    tip: (cell, track) =>
      [
        trackName(track.track),
        chs(cell),
        cell.length === null ? 'no such sector' : bytes(cell.length),
        ...cell.flags,
        tipKindEn[cell.kind] ?? null,
        cell.cut ? `file ${cell.cut}` : 'no file',
      ]
        .filter(Boolean)
        .join(' · '),
    tipOfMark: (cell, track) =>
      [
        trackName(track.track),
        `sector ${cell.position} of ${track.marks.length} by R`,
        tipKindEn[cell.kind],
        cell.cut ? `file ${cell.cut}` : 'no file',
      ]
        .filter(Boolean)
        .join(' · '),
    mapMarksOnly:
      'd88info describes the first 65,536 sectors of an image one by one; on later tracks a sector shows ' +
      'what became of it, but not its C H R N and length.',
  },

  ja: {
    title: 'cutter',
    lead:
      'PC-98 のディスクイメージから、プログラム・データ・音楽のファイルを 1 バイトも違えずに取り出し、' +
      'ディスクに何があるかを表示します。',
    language: '言語',
    chooseHeading: 'イメージを選ぶ',
    dropHint:
      'ディスクイメージ（D88、NFD、FDI、FDD、DCP/DCU、DIM、IMD、TD0、HFE、HxC MFM、ベタ、SCP。名前は問いません）をこのページのどこかにドロップするか、選んでください。' +
      'KryoFlux ストリームのセット（track00.0.raw、track00.1.raw など）は 1 つのイメージとして読みます。そのファイルをまとめてドロップするか選ぶか、それらの zip を使ってください。' +
      '複数のイメージは順に読みます。',
    choose: 'イメージを選ぶ…',
    privacy:
      'イメージがこのコンピューターの外に出ることはありません。処理はすべてこのページの中で行われ、' +
      'ネットワークから何も読み込まず、何も送りません。',
    dropHere: 'ドロップすると読み込みます',
    noSupport: 'このブラウザーではこのページを使えません。WebAssembly と Web Worker が必要です。',
    pageError: (message) => `ページの内部でエラーが起きました: ${message}`,

    reading: (name) => `${name}: 読み込み中…`,
    inspecting: (name) => `${name}: ディスクを調べています…`,
    cutting: (name) => `${name}: ファイルを切り出しています…`,
    ready: (name, n) => `${name}: ${count(n)} 個のファイルを用意しました。`,
    readyNone: (name) => `${name}: 完了。切り出したファイルはありません。`,
    failedStatus: (name) => `${name}: 読めませんでした。`,
    tooLargeStatus: (name) => `${name}: このページで扱うには大きすぎます。`,

    streamSet: (n, first, last) =>
      n === 1 ? '1 ファイルの KryoFlux ストリームのセットです。' : `${count(n)} ファイル（${first}〜${last}）の KryoFlux ストリームのセットです。`,
    fromZip: (zip) => `${zip} の中から。`,

    close: '閉じる',
    closeLabel: (name) => `${name} の結果を閉じる`,

    unreadable: 'イメージを読めませんでした。d88info の報告がありません。',
    failed: (message) => `イメージを読めませんでした: ${message}`,
    tooLarge: (size) => [
      `このイメージは ${count(size)} バイトあります。このページでは 2 GiB 以上のイメージを扱えません。`,
      'コンソールの cutter なら読めます。ファイルを置くフォルダーで「cutter IMAGE」を実行してください。',
    ],
    oddFirstDisk: (odd) =>
      `ディスク ${odd.signatureDisk} がディスクの署名を持つので D88 イメージとして読みます。ただし、${odd.reason === 'sizeBelowHeader' ? `最初のディスクのサイズ欄は ${count(odd.sizeField)} で、ヘッダー 1 つ分（688 バイト）より小さい値です` : notDiskImageJa[odd.reason]}。`,
    readError: (error) => `イメージを最後まで読めませんでした（エラー番号 ${error.errno}）。`,
    notDiskImage: (reason, name) =>
      `D88 イメージではありません。${reason in notReadJa ? notReadJa[reason](name) : notDiskImageJa[reason]}。`,
    hint: (hint, size) => hintJa(hint.format, size),
    noSoftware: (disks) =>
      `ディスクが ${count(disks)} 枚ありますが、どれにもディスクの署名がありません。切り出すものはありません。`,
    notA: (letters) => `ディスク ${letters.join('、')} を認識しました。ファイルを切り出すのはディスク A からだけです。`,
    whyNoSignature: (disk, why) => `ディスク ${disk}: ${whyJa(why)}。`,
    filesCut: (n, of) => `${n === of ? '' : `${count(of)} 個中 `}${count(n)} 個のファイルを切り出しました。`,
    fromDisks: (disks) =>
      disks.length === 1
        ? `ディスク ${disks[0]} から切り出しました。`
        : `ディスク ${disks.join('、')} から切り出しました。後のディスク A のファイルが前のものを置き換えています。`,
    someShort: (names) => `${names.join('、')} は一部しか読めず、残りはゼロで埋めています。`,
    someMissing: (names) => `${names.join('、')} は最初のセクターが読めないため、切り出せませんでした。`,
    someMismatched: (names) => `${names.join('、')} はファイルと合わない表から読んだため、違う場所のバイトかもしれません。`,
    cutOff: (c) =>
      `ファイルはディスク ${c.disk} の終わりより ${count(c.missingBytes)} バイト手前で切れています。切れ目より前だけを読みます。`,
    listEnds: (end) => `${endJa[end.reason](end.disk)}。`,

    filesHeading: 'ファイル',
    checksumsHeading: 'ファイルのチェックサム（CRC32・SHA-1）',
    fileColumn: 'ファイル',
    sizeColumn: 'バイト数',
    stateColumn: '状態',
    complete: '完全',
    completeMismatched: '完全（ただしファイルと合わない表から読んだ）',
    short: (got, want) => `不完全: ${count(got)} / ${count(want)} バイト、残りはゼロ`,
    missing: '切り出せず: 最初のセクターが読めません',
    shortAt: (at) => `${addressJa(at)} が欠落または短いため途切れています`,
    missingAt: (at) => addressJa(at),
    downloadLabel: (name) => `${name} をダウンロード`,
    downloadAll: (zip) => ['すべてダウンロード（', zip, '）'],
    noFiles: 'このイメージからは何も切り出せませんでした。',

    toD88: (name) => ['D88 としてダウンロード（', name, '）'],
    toD88Note: (container) =>
      `cutter はこの ${container} イメージを、同じセクターを持つ D88 イメージとして読みます。その D88 イメージを「cutter --to-d88」と同じように保存します。`,
    writing: '新しいイメージを書いています…',
    writeFailed: (message) => `新しいイメージを書けませんでした: ${message}`,
    written: (name) => `${name} を書きました。ダウンロードを始めます。`,
    notWritten: (status) => `何も書きませんでした（終了コード ${status}）。理由は cutter のメッセージのとおりです:`,
    putHeading: 'ファイルを書き戻す',
    putNote:
      '新しいイメージには、渡したファイルを、ディスク A の切り出し元と同じセクターに書き込みます。それ以外のバイトはすべて元のままです（「cutter --put」と同じ）。' +
      '渡さなかったファイルは切り出したとおりに戻します。区間より長いファイルや、ファイルに必要なセクターが欠けている区間は受け付けず、何も書きません。',
    putDrop: '編集したファイル（PROG、DATA、MUS00〜MUS11、またはそれらの zip）をここにドロップするか、選んでください。',
    putChoose: 'ファイルを選ぶ…',
    putSizeColumn: '渡したバイト数',
    putFromColumn: '書き戻す内容',
    putFrom: { given: '渡したもの', cut: '元のまま', none: 'なし（切り出せず、渡されてもいない）' },
    putLeft: (names) => `14 個のファイルのどれでもないため使いません: ${names.join('、')}。`,
    putDownload: (name) => ['新しいイメージをダウンロード（', name, '）'],

    messagesHeading: 'cutter のメッセージ',
    messagesNote: 'コンソールの cutter が書くとおりに表示します。標準エラー出力は色付きです。',
    noMessages: 'cutter は何も出力しませんでした。',
    exitStatus: (n) => `終了ステータス ${n}。`,

    reportHeading: 'ディスクの中身',
    imageHeading: 'イメージ',
    disk: (n) => `ディスク ${n}`,
    diskLetter: (letter) => `ディスク ${letter}`,
    noSignature: '署名なし',
    verdicts: { complete: '完全', short: '不完全', missing: 'なし' },
    verdictCount: (n, verdict) => `${verdict} ${n}`,
    gist: (parts) => `（${parts.join('、')}）`,
    reportErrors: 'd88info のメッセージ',
    labels: {
      image: 'イメージ',
      size: 'サイズ',
      container: '形式',
      dump: 'ダンプ',
      disks: 'ディスク数',
      offset: '位置',
      name: '名前',
      media: 'メディア',
      writeProtect: '書き込み禁止',
      header: 'ヘッダー',
      tracks: 'トラック',
      geometry: 'ジオメトリ',
      note: '注意',
      signature: '署名',
      cuts: '切り出し',
    },
    values: {
      bytes: (n) => `${count(n)} バイト`,
      number: count,
      noContainer: 'なし（ディスクイメージではありません）',
      container: (name) => containerJa[name] ?? name,
      dump: ({ tracks, first, later, never }) =>
        `${count(tracks)} トラック: 1 回目で読めたセクター ${count(first)}、読み直して読めたもの ${count(later)}、読めなかったもの ${count(never)}`,
      diskSize: (field, size, whole = 'file') => `${count(field)} バイト（${sizeJa[size.verdict](size, whole)}）`,
      headerUnreadable: 'ヘッダーが読めません',
      named: (b) => `${hex(b.byte)}（${namedJa[b.name] ?? b.name}）`,
      header: (h) => `${count(h.bytes)} バイト（トラック表 ${h.trackEntries} 項目）`,
      tracks: (tr) =>
        `${count(tr.present)} 本あり（トラック表に ${count(tr.inTable)} 本` +
        `${tr.pastSize > 0 ? `、うち ${count(tr.pastSize)} 本はディスクのサイズの外` : ''}）`,
      geometry: (g) => {
        const known = g.knownAs && g.knownAs.replace(/\btrack (\d+)/g, 'トラック $1');
        const parts = [known, shapesJa(g.shapes) || '探索で届くセクターなし'].filter(Boolean);
        if (g.unreached > 0) parts.push(`探索で届かないセクター ${count(g.unreached)} 個`);
        return parts.join('。');
      },
      mediaDisagrees: (media, ofTracks) =>
        `メディアバイトは ${namedJa[media] ?? media} ですが、トラックは ${ofTracks} のディスクのものです`,
      signature: (letter) => `あり（ディスク ${letter}）`,
      noSignature: (why) => (why ? `なし: ${whyJa(why)}` : 'なし'),
      notDiskA: 'なし（切り出すのはディスク A だけ）',
    },
    mapHeading: (disk) => `ディスク ${disk} のマップ`,
    mapHelp:
      '1 行が 1 シリンダー（2 トラックを左右に）、1 マスが 1 セクター（R の順）です。' +
      'セクターを指すか、マップにフォーカスして矢印キーで動くと、その中身を表示します。',
    mapSide: (h) => `H ${h} 面`,
    mapLabel: (disk, h) => `ディスク ${disk} の H ${h} 面のマップ。矢印キーでセクターを移動します`,
    mapWider: (columns) => `${columns} セクターを超えるトラックは最初の ${columns} セクターだけを表示します。`,
    mapAsText: 'マップ（テキスト）',
    legendHeading: '凡例',
    overviewLabel: '選んだイメージ',
    legend: {
      idSector: '識別セクター',
      noCut: 'どのファイルにも使われない',
      missing: '欠落（ファイルに必要）',
      short: '短い（N の大きさに足りない）',
      notReachedByCut: '未読（その前で切り出しが止まった）',
      flagged: '印付き（ステータス・削除データ・FM）',
      notReached: '探索で届かない',
      suspect: '疑わしい：ファイルと合わない表から読んだ',
    },
    legendTracks: `行はシリンダー、左が H 0 面、右が H 1 面です（${trackNameJa(150)}）。灰色の帯はイメージにないトラックです。`,
    legendCut: (cut, start) => (start ? `${cut}（${trackNameJa(start.track)} R ${start.r} から）` : cut),
    tip: (cell, track) =>
      [
        trackNameJa(track.track),
        chs(cell),
        cell.length === null ? 'セクターなし' : `${count(cell.length)} バイト`,
        ...cell.flags.map(flagJa),
        tipKindJa[cell.kind] ?? null,
        cell.cut ? `ファイル ${cell.cut}` : 'ファイルなし',
      ]
        .filter(Boolean)
        .join('・'),
    tipOfMark: (cell, track) =>
      [
        trackNameJa(track.track),
        `R の順で ${count(track.marks.length)} 個中 ${count(cell.position)} 番目`,
        tipKindJa[cell.kind],
        cell.cut ? `ファイル ${cell.cut}` : 'ファイルなし',
      ]
        .filter(Boolean)
        .join('・'),
    mapMarksOnly:
      'd88info が 1 つずつ説明するのはイメージの最初の 65,536 セクターまでです。それより後のトラックでは、' +
      'セクターがどう使われたかは表示しますが、C H R N と長さは表示しません。',
  },
};

// The first of the browser's languages that the page speaks, else English.
export function browserLanguage(languages) {
  for (const tag of languages || []) {
    const primary = String(tag).toLowerCase().split('-')[0];
    if (primary in texts) return primary;
  }
  return 'en';
}
