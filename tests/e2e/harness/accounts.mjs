// Zoom accounts for the fake server. Meetings start within the last 30 days
// so that the first listing window finds them.

export const CLIENT_ID = 'e2e-client-id'
export const CLIENT_SECRET = 'e2e-client-secret'

const HOUR = 3600 * 1000

function startTime(index) {
  const date = new Date(Date.now() - (2 + (index % 600)) * HOUR)
  return date.toISOString().replace(/\.\d{3}Z$/, 'Z')
}

// count meetings of filesPerMeeting files each. served files get their bytes
// on the server (size bytes, paced by delayMs between 16 KiB pieces).
export function account({ count = 0, filesPerMeeting = 1, size = 4096, served = false, delayMs = 0, pageSize } = {}) {
  const meetings = []
  const files = []
  for (let m = 0; m < count; m++) {
    const recording_files = []
    for (let f = 0; f < filesPerMeeting; f++) {
      const id = `file-${m}-${f}`
      const path = `/files/${id}.mp4`
      recording_files.push({
        id,
        file_type: 'MP4',
        file_size: size,
        download_url: `{base}${path}`,
        recording_start: startTime(m),
        recording_type: 'shared_screen_with_speaker_view',
      })
      if (served) files.push({ path, kind: 'file', size, chunk_size: 16384, delay_ms: delayMs })
    }
    meetings.push({
      id: 81000000000 + m,
      topic: `Team Meeting ${m + 1}`,
      host_id: 'host-1',
      start_time: startTime(m),
      duration: 45,
      recording_files,
    })
  }
  const description = { client_id: CLIENT_ID, client_secret: CLIENT_SECRET, meetings, files }
  if (pageSize) description.page_size = pageSize
  return description
}
