import { FolderOpen } from 'lucide-react'
import { NamingHelp } from './NamingHelp'
import type { SettingsForm } from './settingsForm'
import { CARD, CardTitle, Field, FIELD } from './fields'
import { cn } from '../../components/cn'

interface Props {
  form: SettingsForm
  onChange: (fields: Partial<SettingsForm>) => void
  onChooseFolder: () => void
}

export function StorageCard({ form, onChange, onChooseFolder }: Props) {
  return (
    <section className={CARD}>
      <CardTitle
        icon={<FolderOpen size={18} className="text-blue-500" />}
        title="Local Storage & Formatting"
        subtitle="Configure where files are saved and how they are sorted."
      />
      <Field label="Download Target Path" htmlFor="download_folder">
        <div className="flex gap-2">
          <input
            id="download_folder"
            type="text"
            readOnly
            placeholder="Select a folder..."
            value={form.download_folder}
            className={cn(FIELD, 'flex-1')}
          />
          <button
            type="button"
            onClick={onChooseFolder}
            className="shrink-0 rounded-lg border border-slate-200 bg-white px-4 py-2 text-xs font-semibold transition hover:bg-slate-50 active:scale-95 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800"
          >
            Choose Folder
          </button>
        </div>
      </Field>
      <div className="mt-4">
        <Field label="Naming Template Structure" htmlFor="file_naming_pattern">
          <input
            id="file_naming_pattern"
            type="text"
            placeholder="{yyyy}/{mm}/{meeting_name}_{meeting_id}/{meeting_name}_{recording_type}_{id}"
            value={form.file_naming_pattern}
            onChange={(e) => onChange({ file_naming_pattern: e.target.value })}
            className={cn(FIELD, 'font-mono')}
          />
        </Field>
        <NamingHelp />
      </div>
    </section>
  )
}
