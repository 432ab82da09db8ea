// The second independent reader: prints every user table of an Access file,
// as the npm package mdb-reader reads it, as one JSON object
//   {"TABLE": {"columns": [{"name", "type"}...], "rows": [{COLUMN: value}...]}}
// Dates as "YYYY-MM-DD HH:MM:SS" (the file's clock time), bytes as base64,
// big integers and decimals as text. Run from the folder that holds the
// package's node_modules: node mdb_reader_dump.mjs FILE
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function plain(value) {
    if (value instanceof Date) {
        const two = (n) => String(n).padStart(2, "0");
        return `${String(value.getUTCFullYear()).padStart(4, "0")}-${two(value.getUTCMonth() + 1)}-` +
            `${two(value.getUTCDate())} ${two(value.getUTCHours())}:${two(value.getUTCMinutes())}:` +
            `${two(value.getUTCSeconds())}`;
    }
    if (value instanceof Uint8Array) return Buffer.from(value).toString("base64");
    if (typeof value === "bigint") return value.toString();
    return value;
}

const reader = new MDBReader(readFileSync(process.argv[2]));
const out = {};
for (const name of reader.getTableNames()) {
    const table = reader.getTable(name);
    const rows = table.getData().map((row) =>
        Object.fromEntries(Object.entries(row).map(([key, value]) => [key, plain(value)])));
    out[name] = {
        columns: table.getColumns().map((c) => ({ name: c.name, type: c.type })),
        rows,
    };
}
process.stdout.write(JSON.stringify(out));
